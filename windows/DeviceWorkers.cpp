#include "windows/DeviceWorkers.h"

#include <QThreadPool>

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

}  // namespace varneska
