#pragma once
// PictureBatch: puts the pictures of --save-to in place many at a time. The runner that plotted a
// picture writes it as a new file in the folder, without waiting for the device (Add); the batch's
// own thread then flushes the folder's file system once for every picture that has come
// meanwhile, renames each into its place and flushes the folder. One flush of a file system for
// many small files takes about as long as the flush of one, so a folder of pictures is written in
// a fraction of the time a flush for each would take, and each picture is still whole or not
// there, whenever the system stops.
//
// The file system's flush reports any write that failed on it since the folder was opened,
// another program's too: when it fails, each picture is flushed on its own, and only those that
// fail so fail. It is used only on local disk file systems; on others (a FUSE mount, whose
// daemon it does not reach, a network share) each picture is flushed on its own by its runner.
//
// SaveCommand makes one for --save-to and ends it (Finish) once every file is plotted, or the
// command is told to stop: the pictures still waiting are then put in place or, once stopped,
// dropped, except those a flush already put on their device, which go in place.

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "picture/FileReplacement.h"
#include "run/FileIdentity.h"

namespace varneska {

class PictureBatch {
public:
    // Told once for each picture that is put in place (nothing) or is not (its failure), from a
    // runner or the batch's thread; not for one dropped because of a stop.
    using Done = std::function<void(std::size_t picture, const FileReplacement::Outcome& failure)>;
    // Flushes the file system of the folder open as its argument: 0, or the system's number.
    using FlushFileSystem = std::function<int(int folder)>;

    // Called on the batch's thread just before a picture is put in place, where a test makes it
    // throw as the putting in place may (out of memory): the program passes none.
    using BeforePutting = std::function<void(std::size_t picture)>;

    // places: where each picture goes, all in folder. stop: set once the command is to stop.
    // flush: the file system's flush, used on any file system when given; syncfs on local disks
    // when not. What the batch's thread does for a picture and throws fails that picture alone,
    // with its number (7 for memory), and is cleaned up; a flush that throws is one that failed.
    PictureBatch(const QByteArray& folder, const std::vector<QByteArray>& places,
                 const std::atomic<bool>& stop, Done done, FlushFileSystem flush = {},
                 BeforePutting beforePutting = {});
    ~PictureBatch();
    PictureBatch(const PictureBatch&) = delete;
    PictureBatch& operator=(const PictureBatch&) = delete;

    // Writes the picture of place k, as PNG bytes, for the batch to put in place. data: the
    // data file it shows, which is refused as its place.
    void Add(std::size_t k, const QByteArray& png, const FileIdentity* data);
    // Puts in place, or drops once stopped, every picture added, and waits for that.
    void Finish();

private:
    struct Waiting {
        std::size_t k;
        std::unique_ptr<FileReplacement> file;
        bool flushed = false;  // on its device, flushed on its own
        FileReplacement::Outcome failure;
    };

    using Clock = std::chrono::steady_clock;

    void PutInPlace();
    void FlushTaken(std::vector<Waiting>& taken);

    // Pictures are gathered for one flush until there are this many, or the first has waited
    // this long (or the files are all plotted).
    static constexpr std::size_t kGatherMost = 256;
    static constexpr std::chrono::milliseconds kGatherFor{50};

    const std::vector<QByteArray>& m_places;
    const std::atomic<bool>& m_stop;
    const Done m_done;
    FlushFileSystem m_flush;  // empty where each picture is flushed on its own
    const BeforePutting m_beforePutting;
    int m_folder = -1;    // the folder, for writes and renames; -1 where it cannot be opened
    int m_readable = -1;  // open for its flushes; -1 where it may not be read
    std::mutex m_lock;
    std::condition_variable m_added;   // a picture was added, or no more will be
    std::condition_variable m_taken;   // the pictures waiting were taken for a flush
    std::vector<Waiting> m_waiting;    // guarded by m_lock
    Clock::time_point m_firstWaiting;  // likewise: when the first of them was added
    bool m_finishing = false;          // likewise
    std::jthread m_thread;
};

}  // namespace varneska
