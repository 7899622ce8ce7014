#pragma once
// MachinePauses: when the machine itself stood still. varneska_bench_windows runs it around its
// windowed runs, so that an event that waited long can be told from a run that kept the window
// thread busy. One thread per usable core, bound to that core and, where the system allows it
// (root), scheduled ahead of every ordinary thread, sleeps 1 ms at a time; when it wakes much
// later than asked, nothing of this system ran on that core meanwhile. On a virtual machine that
// is the host running something else on the core; an idle 2-core KVM guest showed such pauses
// of up to 62 ms.

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace varneska::bench {

class MachinePauses {
public:
    using Clock = std::chrono::steady_clock;
    struct Pause {
        unsigned core;
        Clock::time_point from;
        Clock::time_point to;
        double Ms() const { return std::chrono::duration<double, std::milli>(to - from).count(); }
    };

    MachinePauses() = default;
    MachinePauses(const MachinePauses&) = delete;
    MachinePauses& operator=(const MachinePauses&) = delete;
    ~MachinePauses() { Stop(); }

    void Start() {
        m_running = true;
        cpu_set_t usable;
        CPU_ZERO(&usable);
        ::sched_getaffinity(0, sizeof usable, &usable);
        m_perCore.assign(CPU_SETSIZE, {});
        for (unsigned core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &usable)) {
                m_watchers.emplace_back([this, core] { Watch(core); });
            }
        }
    }

    void Stop() {
        m_running = false;
        for (auto& watcher : m_watchers) {
            watcher.join();
        }
        m_watchers.clear();
    }

    // After Stop: every pause seen, and whether the watchers ran ahead of ordinary threads (if
    // not, a busy core also shows as a pause).
    std::vector<Pause> Pauses() const {
        std::vector<Pause> all;
        for (const auto& core : m_perCore) {
            all.insert(all.end(), core.begin(), core.end());
        }
        return all;
    }
    bool AheadOfOthers() const { return m_aheadOfOthers; }

    // After Stop: the longest stretch of [from, to) during which some core stood still.
    double LongestWithin(Clock::time_point from, Clock::time_point to) const {
        double longest = 0.0;
        for (const auto& core : m_perCore) {
            for (const auto& pause : core) {
                const auto start = std::max(from, pause.from);
                const auto end = std::min(to, pause.to);
                if (end > start) {
                    longest = std::max(
                        longest, std::chrono::duration<double, std::milli>(end - start).count());
                }
            }
        }
        return longest;
    }

private:
    void Watch(unsigned core) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(core, &only);
        ::pthread_setaffinity_np(::pthread_self(), sizeof only, &only);
        sched_param priority{};
        priority.sched_priority = 1;
        if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority) != 0) {
            m_aheadOfOthers = false;
        }
        constexpr auto kSleep = std::chrono::milliseconds(1);
        constexpr auto kLate = std::chrono::milliseconds(4);  // more than a wake-up ever takes
        auto& pauses = m_perCore[core];  // this watcher's alone until Stop joins it
        auto last = Clock::now();
        while (m_running.load(std::memory_order_relaxed)) {
            std::this_thread::sleep_for(kSleep);
            const auto now = Clock::now();
            if (now - last > kSleep + kLate) {
                pauses.push_back({core, last + kSleep, now});
            }
            last = now;
        }
    }

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_aheadOfOthers{true};
    std::vector<std::vector<Pause>> m_perCore;
    std::vector<std::thread> m_watchers;
};

}  // namespace varneska::bench
