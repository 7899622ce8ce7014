#pragma once
// PictureBatch: puts the pictures of --save-to in place many at a time. The runner that plotted a
// picture writes it beside its place, without waiting for the device (Add); the batch's own
// thread then flushes the folder's file system once for every picture that has come meanwhile and
// renames each into its place. One flush of a file system for many small files takes about as
// long as the flush of one, so a folder of pictures is written in a fraction of the time a flush
// for each would take, and each picture is still whole or not there, whenever the system stops.
//
// SaveCommand makes one for --save-to and ends it (Finish) once every file is plotted, or the
// command is told to stop: the pictures still waiting are then put in place or, once stopped,
// removed, except those a flush already put on their device, which go in place.

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "run/RunError.h"

namespace varneska {

class PictureBatch {
public:
    // Told once for each picture that is put in place (no failure) or is not (its failure's
    // number), from a runner or the batch's thread; not for one removed because of a stop.
    using Done = std::function<void(std::size_t picture, std::optional<RunError::Code> failure)>;

    // places: where each picture goes, all in folder. stop: set once the command is to stop.
    PictureBatch(const QByteArray& folder, const std::vector<QByteArray>& places,
                 const std::atomic<bool>& stop, Done done);
    ~PictureBatch();
    PictureBatch(const PictureBatch&) = delete;
    PictureBatch& operator=(const PictureBatch&) = delete;

    // Writes the picture of place k, as PNG bytes, beside it, for the batch to put in place.
    void Add(std::size_t k, const QByteArray& png);
    // Puts in place, or removes once stopped, every picture added, and waits for that.
    void Finish();

private:
    struct Waiting {
        std::size_t k;
        QByteArray beside;
    };

    using Clock = std::chrono::steady_clock;

    void PutInPlace();

    // Pictures are gathered for one flush until there are this many, or the first has waited
    // this long (or the files are all plotted).
    static constexpr std::size_t kGatherMost = 256;
    static constexpr std::chrono::milliseconds kGatherFor{50};

    const std::vector<QByteArray>& m_places;
    const std::atomic<bool>& m_stop;
    const Done m_done;
    int m_folder = -1;  // open for its file system's flush; -1 where it cannot be read
    std::mutex m_lock;
    std::condition_variable m_added;   // a picture was added, or no more will be
    std::condition_variable m_taken;   // the pictures waiting were taken for a flush
    std::vector<Waiting> m_waiting;    // guarded by m_lock
    Clock::time_point m_firstWaiting;  // likewise: when the first of them was added
    bool m_finishing = false;          // likewise
    std::jthread m_thread;
};

}  // namespace varneska
