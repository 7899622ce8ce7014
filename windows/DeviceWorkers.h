#pragma once
// DeviceWorkers: the threads that make the calls which can wait on a device (folder listings, the
// stat of a walk up to a folder, the statfs of a volume), so the window thread never does.
//
// The lists, the drive list and the main window start their calls here with QtConcurrent. A call
// into a share that has stopped answering can hold its thread for minutes; the pool is large, so
// such calls cannot use up the threads the next listing needs, and apart from Qt's global pool,
// which Qt's own dialogs use.

class QThreadPool;

namespace varneska {

class DeviceWorkers {
public:
    static QThreadPool* Pool();
};

}  // namespace varneska
