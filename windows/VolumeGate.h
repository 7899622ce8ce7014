#pragma once
// VolumeGate: at most one device call out per volume. DeviceCall passes every call through the
// gate of the device workers (DeviceWorkers::Gate), so a volume that has stopped answering holds
// one worker, however often the user clicks on it, and the calls of every other volume, and those
// of no known place, go ahead at once.
//
// A call for a volume that has one out waits until that one has come back; the calls waiting are
// then made one after another, in the order they were asked for, on the worker the volume holds.
// A waiting call whose caller drops it (a folder superseded by the next click, a look the window
// no longer wants) is withdrawn and never made, so after a run of clicks on a stalled share only
// the last is made once it answers. A save is never dropped by its caller: it waits its turn.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "windows/DevicePlace.h"

class QThreadPool;

namespace varneska {

class VolumeGate {
public:
    using Call = std::function<void()>;
    // A call's number while it may wait; kMadeAtOnce for one that never waited.
    using Ticket = std::uint64_t;
    static constexpr Ticket kMadeAtOnce = 0;
    // The mount points the volume of a path is found among; read again for every call.
    using MountPoints = std::function<QList<QByteArray>()>;

    // The gate holds on to workers and mountPoints for as long as it lives.
    VolumeGate(QThreadPool* workers, MountPoints mountPoints);
    VolumeGate(const VolumeGate&) = delete;
    VolumeGate& operator=(const VolumeGate&) = delete;
    // Only a gate with no call out or waiting may go: its workers use it.
    ~VolumeGate() = default;

    // Makes call on a worker, at once unless a call of its place's volume is out, and then once
    // the calls before it have come back. call must not throw.
    Ticket Enter(const DevicePlace& place, Call call);
    // Withdraws a call still waiting, which is then never made; false for one made or being made.
    bool Withdraw(Ticket ticket);

    // The volumes with a call out, and how many calls wait; for the tests.
    QList<QByteArray> VolumesOut() const;
    int Waiting() const;

private:
    struct Waiter {
        Ticket ticket;
        Call call;
    };
    // Makes call, then the calls waiting for volume, on one worker.
    void Start(const QByteArray& volume, Call call);

    QThreadPool* m_workers;
    MountPoints m_mountPoints;
    mutable std::mutex m_mutex;  // guards m_out and m_next, which workers and callers share
    // The volumes with a call out, each with the calls that wait for it, oldest first.
    QHash<QByteArray, std::deque<Waiter>> m_out;
    Ticket m_next = kMadeAtOnce + 1;
};

}  // namespace varneska
