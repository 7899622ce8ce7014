#include "run/WorkAside.h"

#include <chrono>

namespace varneska {

namespace {

using Clock = std::chrono::steady_clock;
// How often the calling thread calls back while it waits: often enough that the windows feel
// live, seldom enough that the waiting costs nothing.
constexpr auto kCallEvery = std::chrono::milliseconds(2);

}  // namespace

WorkAside::WorkAside(std::size_t count, Work work) : m_work(std::move(work)), m_failures(count) {
    m_threads.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Should this throw, the threads already started are stopped and joined as m_threads
        // goes.
        m_threads.emplace_back([this, index](std::stop_token stop) {
            std::exception_ptr failure;
            try {
                m_work(index, std::move(stop));
            } catch (...) {
                failure = std::current_exception();
            }
            Change([&] {
                if (failure) {
                    m_failures[index] = failure;
                    m_failed = true;
                }
                ++m_returned;
            });
        });
    }
}

WorkAside::~WorkAside() {
    Stop();  // all at once, before the first join waits
}

void WorkAside::Stop() noexcept {
    for (std::jthread& thread : m_threads) {
        thread.request_stop();
    }
}

void WorkAside::Await(const std::function<bool()>& ready,
                      const std::function<void()>& whileWaiting) {
    std::unique_lock lock(m_mutex);
    Clock::time_point nextCall = Clock::now() + kCallEvery;
    for (;;) {
        if (m_failed) {
            Stop();
            if (m_returned == m_threads.size()) {
                for (const std::exception_ptr& failure : m_failures) {
                    if (failure) {
                        std::rethrow_exception(failure);
                    }
                }
            }
        } else if (ready()) {
            return;
        }
        m_changed.wait_until(lock, nextCall);
        if (Clock::now() >= nextCall) {
            lock.unlock();
            whileWaiting();
            lock.lock();
            nextCall = Clock::now() + kCallEvery;
        }
    }
}

void WorkAside::AwaitAll(const std::function<void()>& whileWaiting) {
    Await([this] { return m_returned == m_threads.size(); }, whileWaiting);
}

}  // namespace varneska
