#include "windows/VolumeGate.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace varneska {

VolumeGate::VolumeGate(QThreadPool* workers, MountPoints mountPoints,
                       std::chrono::milliseconds late)
    : m_workers(workers), m_mountPoints(std::move(mountPoints)), m_late(late) {
    // Its looks at late lanes need an event loop: the application's, whichever thread made it.
    if (QCoreApplication::instance() != nullptr) {
        m_timers.moveToThread(QCoreApplication::instance()->thread());
    }
}

VolumeGate::Ticket VolumeGate::Enter(const DevicePlace& place, Call call) {
    const QByteArray volume = place.VolumeAmong(m_mountPoints());
    if (volume.isEmpty()) {
        m_workers->start(std::move(call));
        return kMadeAtOnce;
    }
    Ticket ticket = kMadeAtOnce;
    int lane = 0;
    {
        const std::lock_guard lock(m_mutex);
        const auto out = m_out.find(volume);
        if (out == m_out.end()) {
            Volume& fresh = m_out[volume];
            lane = fresh.nextLane++;
            fresh.lanes[lane] = Clock::now();
        } else {
            // Every lane held past late, as a link into a share that has stopped answering holds
            // it: the oldest call waiting goes on a new lane, this one waits its turn behind it.
            // Not yet late, the gate looks again when they may all be.
            const Clock::time_point now = Clock::now();
            Clock::duration lateIn{};
            const bool allLate = AllLate(*out, now, &lateIn);
            ticket = m_next++;
            out->waiting.push_back({ticket, std::move(call)});
            if (static_cast<int>(out->lanes.size()) >= kMostLanes) {
                return ticket;
            }
            if (!allLate) {
                if (out->waiting.size() == 1) {
                    LookAgainWhenLate(volume, lateIn);
                }
                return ticket;
            }
            call = std::move(out->waiting.front().call);
            out->waiting.pop_front();
            lane = out->nextLane++;
            out->lanes[lane] = now;
        }
    }
    Start(volume, lane, std::move(call));
    return ticket;
}

bool VolumeGate::Withdraw(Ticket ticket) {
    if (ticket == kMadeAtOnce) {
        return false;
    }
    Call withdrawn;  // let go of outside the lock: it may own what its caller's result needed
    {
        const std::lock_guard lock(m_mutex);
        for (Volume& out : m_out) {
            std::deque<Waiter>& waiting = out.waiting;
            const auto found =
                std::find_if(waiting.begin(), waiting.end(),
                             [ticket](const Waiter& w) { return w.ticket == ticket; });
            if (found != waiting.end()) {
                withdrawn = std::move(found->call);
                waiting.erase(found);
                return true;
            }
        }
    }
    return false;
}

bool VolumeGate::AllLate(const Volume& out, Clock::time_point now, Clock::duration* lateIn) const {
    Clock::time_point newest{};
    for (const auto& busy : out.lanes) {
        newest = std::max(newest, busy.second);
    }
    *lateIn = newest + m_late - now;
    return *lateIn <= Clock::duration::zero();
}

void VolumeGate::LookAgainWhenLate(const QByteArray& volume, Clock::duration after) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(after);
    // Through the event loop of the gate's own thread: Enter may be called on a worker too.
    QMetaObject::invokeMethod(
        &m_timers,
        [this, volume, wait] {
            QTimer::singleShot(wait + std::chrono::milliseconds(1), &m_timers,
                               [this, volume] { OpenLaneIfLate(volume); });
        },
        Qt::QueuedConnection);
}

void VolumeGate::OpenLaneIfLate(const QByteArray& volume) {
    Call call;
    int lane = 0;
    {
        const std::lock_guard lock(m_mutex);
        const auto out = m_out.find(volume);
        if (out == m_out.end() || out->waiting.empty() ||
            static_cast<int>(out->lanes.size()) >= kMostLanes) {
            return;
        }
        const Clock::time_point now = Clock::now();
        Clock::duration lateIn{};
        if (!AllLate(*out, now, &lateIn)) {
            LookAgainWhenLate(volume, lateIn);  // a lane took a new call meanwhile
            return;
        }
        call = std::move(out->waiting.front().call);
        out->waiting.pop_front();
        lane = out->nextLane++;
        out->lanes[lane] = now;
        if (!out->waiting.empty()) {
            LookAgainWhenLate(volume, m_late);
        }
    }
    Start(volume, lane, std::move(call));
}

void VolumeGate::Start(const QByteArray& volume, int lane, Call call) {
    m_workers->start([this, volume, lane, call = std::move(call)]() mutable {
        for (;;) {
            call();
            call = nullptr;  // what it holds is let go of outside the lock
            const std::lock_guard lock(m_mutex);
            Volume& out = m_out[volume];
            if (out.waiting.empty()) {
                out.lanes.erase(lane);
                if (out.lanes.empty()) {
                    m_out.remove(volume);
                }
                return;
            }
            call = std::move(out.waiting.front().call);
            out.waiting.pop_front();
            out.lanes[lane] = Clock::now();
        }
    });
}

QList<QByteArray> VolumeGate::VolumesOut() const {
    const std::lock_guard lock(m_mutex);
    return m_out.keys();
}

int VolumeGate::Waiting() const {
    const std::lock_guard lock(m_mutex);
    qsizetype waiting = 0;
    for (const Volume& out : m_out) {
        waiting += static_cast<qsizetype>(out.waiting.size());
    }
    return static_cast<int>(waiting);
}

}  // namespace varneska
