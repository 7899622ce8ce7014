#pragma once
// WorkAside: work on worker threads while the calling thread keeps the windows live.
//
// Every wait of a plot run goes through it: the open of the file, the look at where to cut the
// text, the range pass's workers, the reader that reads a scan's pieces ahead of it. The calling
// thread is the one that handles the windows' events; it never waits on a device, but calls the
// host (DoEvents, and the progress) every 2 ms while it awaits the workers.
//
// The workers are std::jthreads it owns. They look at their stop tokens between pieces of work,
// and they are stopped and joined on every way out: when the calling thread leaves by an
// exception (the windows abandon the run), when a worker fails, and when a thread cannot be
// started, which stops those already running. A worker held by a call the system does not return
// from (a read from a share that has stopped answering) is waited for at the join, as nothing
// else can end that call.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace varneska {

class WorkAside {
public:
    using Work = std::function<void(std::size_t index, std::stop_token stop)>;

    // Starts count threads, each running work(index, its stop token). Throws std::system_error
    // when a thread cannot be started, once those already started have stopped.
    WorkAside(std::size_t count, Work work);
    WorkAside(const WorkAside&) = delete;
    WorkAside& operator=(const WorkAside&) = delete;
    // Stops the workers and joins them.
    ~WorkAside();

    // Calls whileWaiting on the calling thread every 2 ms until ready() holds; ready is called
    // with the lock held, whenever a worker has changed something and at every call. When a
    // worker has failed, the others are stopped, and once every one has returned the failure of
    // the lowest index is thrown: for workers that each scan a part of a text, the one nearest its
    // start, which one reader from the start would have met first. What whileWaiting throws
    // leaves at once.
    void Await(const std::function<bool()>& ready, const std::function<void()>& whileWaiting);
    // Awaits the return of every worker.
    void AwaitAll(const std::function<void()>& whileWaiting);
    // Asks every worker to stop; AwaitAll then awaits them.
    void Stop() noexcept;

    // For the workers: changes what the caller's ready() reads, with the lock held, and wakes it.
    template <class Changing>
    void Change(Changing&& change) {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    // For a worker: waits until ready(), called with the lock held, holds. False when the worker
    // has been asked to stop meanwhile.
    template <class Ready>
    bool WaitUntil(const std::stop_token& stop, Ready&& ready) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait(lock, stop, std::forward<Ready>(ready));
    }

private:
    Work m_work;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    // Guarded by m_mutex: each worker's failure, and how many have returned.
    std::vector<std::exception_ptr> m_failures;
    bool m_failed = false;
    std::size_t m_returned = 0;
    // Last, so that the workers are stopped and joined before anything they use goes.
    std::vector<std::jthread> m_threads;
};

}  // namespace varneska
