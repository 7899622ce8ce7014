#include "windows/VolumeGate.h"

#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace varneska {

VolumeGate::VolumeGate(QThreadPool* workers, MountPoints mountPoints)
    : m_workers(workers), m_mountPoints(std::move(mountPoints)) {}

VolumeGate::Ticket VolumeGate::Enter(const DevicePlace& place, Call call) {
    const QByteArray volume = place.VolumeAmong(m_mountPoints());
    if (volume.isEmpty()) {
        m_workers->start(std::move(call));
        return kMadeAtOnce;
    }
    {
        const std::lock_guard lock(m_mutex);
        const auto out = m_out.find(volume);
        if (out != m_out.end()) {
            const Ticket ticket = m_next++;
            out->push_back({ticket, std::move(call)});
            return ticket;
        }
        m_out.insert(volume, {});
    }
    Start(volume, std::move(call));
    return kMadeAtOnce;
}

bool VolumeGate::Withdraw(Ticket ticket) {
    if (ticket == kMadeAtOnce) {
        return false;
    }
    Call withdrawn;  // let go of outside the lock: it may own what its caller's result needed
    {
        const std::lock_guard lock(m_mutex);
        for (std::deque<Waiter>& waiting : m_out) {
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

void VolumeGate::Start(const QByteArray& volume, Call call) {
    m_workers->start([this, volume, call = std::move(call)]() mutable {
        for (;;) {
            call();
            call = nullptr;  // what it holds is let go of outside the lock
            const std::lock_guard lock(m_mutex);
            std::deque<Waiter>& waiting = m_out[volume];
            if (waiting.empty()) {
                m_out.remove(volume);
                return;
            }
            call = std::move(waiting.front().call);
            waiting.pop_front();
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
    for (const std::deque<Waiter>& calls : m_out) {
        waiting += static_cast<qsizetype>(calls.size());
    }
    return static_cast<int>(waiting);
}

}  // namespace varneska
