#include "windows/ListingJob.h"

#include <QtConcurrent/QtConcurrentRun>

#include "windows/DeviceWorkers.h"

namespace varneska {

ListingJob ListingJob::Start(std::function<QByteArray()> where) {
    ListingJob job;
    job.m_done = std::make_shared<QSemaphore>();
    job.m_future =
        QtConcurrent::run(DeviceWorkers::Pool(), [where = std::move(where), done = job.m_done] {
            Outcome outcome;
            try {
                outcome.folder = where();
                outcome.listing = DirectoryListing::Read(outcome.folder);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            done->release();
            return outcome;
        });
    return job;
}

bool ListingJob::WaitFor(std::chrono::milliseconds time) {
    if (!m_done->tryAcquire(1, static_cast<int>(time.count()))) {
        return false;
    }
    m_done->release();           // leaves it there for another wait
    m_future.waitForFinished();  // the worker has released; its result follows at once
    return true;
}

ListingJob::Outcome ListingJob::Take(const QFuture<Outcome>& future) {
    Outcome outcome = future.result();
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return outcome;
}

}  // namespace varneska
