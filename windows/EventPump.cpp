#include "windows/EventPump.h"

#include <QCoreApplication>
#include <algorithm>

#include "windows/ProgressBar.h"
#include "windows/RunAbandoned.h"

namespace varneska {

namespace {

using Clock = std::chrono::steady_clock;
// How often a run lets the windows handle their events, and how often the bar is redrawn.
constexpr auto kEventInterval = std::chrono::milliseconds(4);
constexpr auto kBarInterval = std::chrono::milliseconds(15);
// The count is set so that the clock is looked at about this often, whatever the rate of the
// work, and never less than once per kMostWorkPerClockCheck characters.
constexpr auto kClockCheckInterval = std::chrono::microseconds(250);
constexpr std::uint64_t kMostWorkPerClockCheck = std::uint64_t{1} << 20;

}  // namespace

EventPump::EventPump(ProgressBar* bar, std::function<bool()> abandoned)
    : m_bar(bar), m_abandoned(std::move(abandoned)) {}

void EventPump::CheckClock(std::uint64_t work) {
    const Clock::time_point now = Clock::now();
    // The next count: as much work as came in one clock-check interval just now.
    const std::uint64_t since = m_sinceClockCheck - m_untilClockCheck + work;
    const auto elapsed = std::max<Clock::duration>(now - m_lastClockCheck, Clock::duration(1));
    const auto rate = static_cast<double>(since) / static_cast<double>(elapsed.count());
    const auto next = rate * static_cast<double>(Clock::duration(kClockCheckInterval).count());
    m_sinceClockCheck = static_cast<std::uint64_t>(
        std::clamp(next, 1.0, static_cast<double>(kMostWorkPerClockCheck)));
    m_untilClockCheck = m_sinceClockCheck;
    m_lastClockCheck = now;

    if (now < m_nextEvents) {
        return;
    }
    m_nextEvents = now + kEventInterval;
    if (now >= m_nextBarRefresh) {
        m_nextBarRefresh = now + kBarInterval;
        m_bar->Refresh();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (m_abandoned()) {
        throw RunAbandoned{};
    }
}

}  // namespace varneska
