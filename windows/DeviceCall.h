#pragma once
// DeviceCall: one call that may wait on a device, made on a device worker while the windows stay
// live: a folder's listing, a look at a folder, the statfs of a volume, the writing of a picture.
// The folder list, the drive list and the plot window make every such call through it, so nothing
// of theirs waits on a device on the window thread, and no event loop of their own waits for one
// either (a window could be closed, and deleted, under it).
//
// The result comes back on the window thread, to the function given for it, unless the call has
// been dropped first (destroyed, with whatever owns it): a result for a request the user has moved
// on from goes nowhere. A call that takes longer than its patience tells so first, and goes on.
// Each call is made at a place (DevicePlace), and a volume has one call out at a time: a share
// that has stopped answering holds one worker, not one per click. An ordinary call is done in a
// moment; the caller may wait that long for it on the window thread (WaitFor), so that a folder
// that answers at once is shown at once.

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QSemaphore>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "windows/DevicePlace.h"
#include "windows/DeviceWorkers.h"
#include "windows/VolumeGate.h"

namespace varneska {

template <class Result>
class DeviceCall {
public:
    // Starts work on a device worker, through the gate that keeps one call out per volume: at
    // once, unless a call of place's volume is out, and then once the calls before it are back.
    DeviceCall(const DevicePlace& place, std::function<Result()> work)
        : m_done(std::make_shared<QSemaphore>()) {
        auto promise = std::make_shared<QPromise<Result>>();
        m_future = promise->future();
        m_ticket =
            DeviceWorkers::Gate().Enter(place, [work = std::move(work), promise, done = m_done] {
                // Released however the work ends, so a wait never hangs.
                const struct Release {
                    QSemaphore& done;
                    ~Release() { done.release(); }
                } release{*done};
                promise->start();
                try {
                    promise->addResult(work());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
    }
    DeviceCall(const DeviceCall&) = delete;
    DeviceCall& operator=(const DeviceCall&) = delete;
    // Drops the call: work still waiting for its volume is never made; work under way goes on to
    // its end on its worker, and its result goes nowhere.
    ~DeviceCall() { DeviceWorkers::Gate().Withdraw(m_ticket); }

    // Waits on the calling thread at most time for the work to be done; true when it is.
    bool WaitFor(std::chrono::milliseconds time) {
        if (!m_done->tryAcquire(1, static_cast<int>(time.count()))) {
            return false;
        }
        m_done->release();           // left there for the next look
        m_future.waitForFinished();  // the worker has released; its result follows at once
        return true;
    }

    // The result of a call that is done.
    Result Take() { return m_future.result(); }
    const QFuture<Result>& Future() const noexcept { return m_future; }

    // Calls arrived(result) on this thread once the work is done, at once when it is, unless the
    // call is dropped first. Where patience is given and the work has not been done within it,
    // late() is called first, once. Either function may drop the call.
    void Then(std::function<void(Result)> arrived,
              std::chrono::milliseconds patience = std::chrono::milliseconds::zero(),
              std::function<void()> late = {}) {
        m_arrived = std::move(arrived);
        m_late = std::move(late);
        m_watcher = std::make_unique<QFutureWatcher<Result>>();
        QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, m_watcher.get(),
                         [this] { Arrived(); });
        if (patience > std::chrono::milliseconds::zero() && m_late) {
            m_patience = std::make_unique<QTimer>();
            m_patience->setSingleShot(true);
            QObject::connect(m_patience.get(), &QTimer::timeout, m_patience.get(),
                             [this] { Late(); });
            m_patience->start(patience);
        }
        m_watcher->setFuture(m_future);  // a finished future is delivered from the event loop
    }

private:
    void Arrived() {
        // The function may drop the call, and this with it: nothing of this is used after it.
        // The watcher that sends this signal goes later, never inside it; the patience goes now,
        // so that it cannot call Late on a call that has been dropped.
        m_watcher.release()->deleteLater();
        m_patience.reset();
        const std::function<void(Result)> arrived = std::move(m_arrived);
        const Result result = m_future.result();
        arrived(result);
    }

    void Late() {
        m_patience.release()->deleteLater();
        const std::function<void()> late = std::move(m_late);
        late();
    }

    std::shared_ptr<QSemaphore> m_done;
    QFuture<Result> m_future;
    VolumeGate::Ticket m_ticket = VolumeGate::kMadeAtOnce;
    std::function<void(Result)> m_arrived;
    std::function<void()> m_late;
    std::unique_ptr<QFutureWatcher<Result>> m_watcher;
    std::unique_ptr<QTimer> m_patience;
};

}  // namespace varneska
