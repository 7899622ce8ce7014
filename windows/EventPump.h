#pragma once
// EventPump: how the main window keeps both windows live while a run scans on its thread.
//
// Form1 hands it every stretch of characters a run has taken, which it only counts down, looking
// at the clock when the count runs out, and every DoEvents call, at which it looks at once; then, a
// few hundred times a second, it lets both windows handle their pending events and, a few dozen
// times a second, has the progress bar redrawn. The count adapts to how fast the work comes, so the
// clock is looked at every quarter of a millisecond or so: a great many characters between looks
// while a run scans. A double-click handled there starts a nested run. Once the user has closed
// every window, it throws RunAbandoned.

#include <chrono>
#include <cstdint>
#include <functional>

namespace varneska {

class ProgressBar;

class EventPump {
public:
    // abandoned tells whether the user has closed every window.
    EventPump(ProgressBar* bar, std::function<bool()> abandoned);

    // A run starts: its first stretch looks at the clock, whatever the count of a run before.
    void Restart() noexcept {
        m_untilClockCheck = 1;
        m_sinceClockCheck = 1;
    }

    // A DoEvents call. The main window takes a run's characters in stretches, so these come
    // only every few milliseconds, by the clock (while a file is read or its memory given back,
    // and while workers scan): each looks at the clock, whatever the count says.
    void Call() { CheckClock(m_untilClockCheck); }

    // Work of this many characters is done.
    void Take(std::uint64_t work) {
        if (work >= m_untilClockCheck) [[unlikely]] {
            CheckClock(work);
        } else {
            m_untilClockCheck -= work;
        }
    }

private:
    void CheckClock(std::uint64_t work);

    ProgressBar* m_bar;
    std::function<bool()> m_abandoned;
    std::uint64_t m_untilClockCheck = 1;
    std::uint64_t m_sinceClockCheck = 1;
    std::chrono::steady_clock::time_point m_lastClockCheck{};
    std::chrono::steady_clock::time_point m_nextEvents{};
    std::chrono::steady_clock::time_point m_nextBarRefresh{};
};

}  // namespace varneska
