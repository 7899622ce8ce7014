#pragma once
// DeviceWorkers: the threads that make the calls which can wait on a device (folder listings, the
// stat of a walk up to a folder, the statfs of a volume, the writing of a picture), so the window
// thread never does, and the gate every such call passes (VolumeGate), which keeps at most one
// call out per volume.
//
// DeviceCall starts its work through the gate. A call into a share that has stopped answering
// can hold its thread for minutes; the gate lets such a share hold one thread, however often the
// user clicks on it, so its calls cannot use up the threads the next listing needs, and the pool
// is apart from Qt's global pool, which Qt's own dialogs use. Neither is ever destroyed: a thread
// held by a stalled share as the program ends is never waited for.

class QThreadPool;

namespace varneska {

class VolumeGate;

class DeviceWorkers {
public:
    static QThreadPool* Pool();
    // The gate of the pool, which places calls on the volumes of the system's mount table.
    static VolumeGate& Gate();
};

}  // namespace varneska
