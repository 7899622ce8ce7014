#pragma once
// VolumeGate: one device call out per volume at a time. DeviceCall passes every call through the
// gate of the device workers (DeviceWorkers::Gate), so a volume that has stopped answering holds
// a few workers at most, however often the user clicks on it, and the calls of every other volume,
// and those of no known place, go ahead at once.
//
// A call for a volume that has one out waits until that one has come back; the calls waiting are
// then made one after another, in the order they were asked for, on the worker the volume holds.
// A volume is found from a path's text, so a path through a link lies, for the gate, on the
// volume of the link, while its call may wait on another: a call out for longer than late no
// longer holds the calls after it, which go on another worker (a lane), up to kMostLanes of them
// for the volume; past that they wait.
// A waiting call whose caller drops it (a folder superseded by the next click, a look the window
// no longer wants) is withdrawn and never made, so after a run of clicks on a stalled share only
// the last is made once it answers. A save is never dropped by its caller: it waits its turn.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

    // How long a call may be out before the calls after it go ahead on another lane: far longer
    // than a look at a healthy folder takes.
    static constexpr std::chrono::milliseconds kLate{2000};
    // The lanes of one volume at the most: the workers a volume that has stopped answering holds.
    static constexpr int kMostLanes = 4;

    // The gate holds on to workers and mountPoints for as long as it lives.
    VolumeGate(QThreadPool* workers, MountPoints mountPoints,
               std::chrono::milliseconds late = kLate);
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
    using Clock = std::chrono::steady_clock;
    struct Waiter {
        Ticket ticket;
        Call call;
    };
    struct Volume {
        std::deque<Waiter> waiting;  // oldest first
        // Each lane's worker, and when the call it makes now began.
        std::map<int, Clock::time_point> lanes;
        int nextLane = 0;
    };
    // Makes call, then the calls waiting for volume, on the worker of one of its lanes.
    void Start(const QByteArray& volume, int lane, Call call);
    // Once the lanes of volume may all be late, on the thread that made the gate: opens a lane
    // for the oldest call waiting where they are, or looks again when they may be.
    void LookAgainWhenLate(const QByteArray& volume, Clock::duration after);
    void OpenLaneIfLate(const QByteArray& volume);
    // Whether every lane of out is late at now; and when the newest may be.
    bool AllLate(const Volume& out, Clock::time_point now, Clock::duration* lateIn) const;

    QThreadPool* m_workers;
    MountPoints m_mountPoints;
    const std::chrono::milliseconds m_late;
    QObject m_timers;            // the looks at late lanes end with the gate
    mutable std::mutex m_mutex;  // guards m_out and m_next, which workers and callers share
    // The volumes with a call out.
    QHash<QByteArray, Volume> m_out;
    Ticket m_next = kMadeAtOnce + 1;
};

}  // namespace varneska
