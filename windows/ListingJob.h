#pragma once
// ListingJob: one trip to the file system on a worker: find the folder to go to (a walk up to the
// nearest one that exists, the current folder of a relative path), then read its listing. The
// folder list starts one for every folder the user opens, drive the user picks and path the
// program is given, so the windows never wait on a device, and a folder of a hundred thousand
// entries is read and sorted without freezing them.
//
// The list waits a moment for it, which is all an ordinary folder takes, and otherwise lets a
// QFutureWatcher on Future() deliver it when it is there. A list that has moved on drops its
// watcher, and with it the listing it no longer wants; the job finishes on its own.

#include <QByteArray>
#include <QFuture>
#include <QSemaphore>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "windows/DirectoryListing.h"

namespace varneska {

class ListingJob {
public:
    // What the worker hands back: the folder and its listing, or the failure it met.
    struct Outcome {
        QByteArray folder;
        std::optional<DirectoryListing> listing;
        std::exception_ptr error;
    };

    // Runs where() on a worker, which names the folder (and may throw RunError), then lists it.
    static ListingJob Start(std::function<QByteArray()> where);

    // True once the listing, or its failure, is there; waits at most for the given time.
    bool WaitFor(std::chrono::milliseconds time);

    const QFuture<Outcome>& Future() const noexcept { return m_future; }

    // The outcome of a finished job with its listing; rethrows what the trip failed with.
    static Outcome Take(const QFuture<Outcome>& future);

private:
    QFuture<Outcome> m_future;
    // Released by the worker when it is done: a wait with a time limit, which QFuture lacks.
    std::shared_ptr<QSemaphore> m_done;
};

}  // namespace varneska
