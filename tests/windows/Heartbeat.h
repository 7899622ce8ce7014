#pragma once
// Heartbeat: a timer beating in the windows' event loop, for the tests that hold something (a
// share, a dialog) and show that the windows were not held with it: the longest gap between its
// beats, or since the last one, is the longest the windows were held.

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace varneska::test {

class Heartbeat {
public:
    static constexpr int kIntervalMs = 20;
    // How soon the windows must repaint, at the latest, whatever is held.
    static constexpr qint64 kRepaintWithinMs = 50;

    Heartbeat() {
        m_clock.start();
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Beat(); });
        m_timer.start();
    }
    // The longest gap the loop shows with nothing held, over spanMs: what the machine and the
    // harness add to every beat, for a bound on a hold that allows for them.
    static qint64 LongestGapWhileIdle(int spanMs) {
        Heartbeat idle;
        QTest::qWait(spanMs);
        return idle.StopAndTakeLongestGap();
    }

    qint64 Elapsed() const { return m_clock.elapsed(); }
    // Stops the beats; the gap since the last one counts, so a hold that lasted until now shows.
    qint64 StopAndTakeLongestGap() {
        m_timer.stop();
        Beat();
        return m_longestGap;
    }

private:
    void Beat() {
        m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_lastBeat);
        m_lastBeat = m_clock.elapsed();
    }

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastBeat = 0;
    qint64 m_longestGap = 0;
};

}  // namespace varneska::test
