#include "windows/DeviceWorkers.h"

#include <QThreadPool>

#include "windows/MountTable.h"
#include "windows/VolumeGate.h"

namespace varneska {

QThreadPool* DeviceWorkers::Pool() {
    static QThreadPool* const pool = [] {
        // Never destroyed: a thread still held by a stalled share when the program ends must
        // not be waited for.
        auto* workers = new QThreadPool();
        workers->setMaxThreadCount(64);
        return workers;
    }();
    return pool;
}

VolumeGate& DeviceWorkers::Gate() {
    // Never destroyed, as the pool: its workers use it until their calls come back.
    static VolumeGate* const gate = new VolumeGate(Pool(), [] {
        // The root holds every path, also in a chroot whose table does not list it.
        QList<QByteArray> mountPoints = MountTable::Volumes();
        mountPoints.push_back("/");
        return mountPoints;
    });
    return *gate;
}

}  // namespace varneska
