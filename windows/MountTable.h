#pragma once
// MountTable: the mounted volumes that hold files, read from the kernel's mount table
// (/proc/self/mountinfo), pseudo file systems such as proc, sysfs and cgroup left out. The drive
// list reads it when the kernel says the table has changed; reading it never touches a volume,
// so it cannot wait on a device. The device workers' gate reads it to place each call on its
// volume.

#include <QByteArray>
#include <QList>

namespace varneska {

class MountTable {
public:
    // The mount points of the system's table.
    static QList<QByteArray> Volumes();
    // The mount points in the text of a mount table, in its order: one line a mount, "36 35 98:0
    // /root /mount/point rw,noatime shared:1 - ext4 /dev/sda1 rw", the mount point its fifth
    // field (with a space, a tab, a line feed and a backslash written as a backslash and three
    // octal digits), the file system's type the first field after the lone "-".
    static QList<QByteArray> VolumesIn(const QByteArray& table);
    // The mount point among mountPoints that holds path: the longest one that is a prefix of it,
    // by the text alone; empty when none does.
    static QByteArray VolumeOf(const QList<QByteArray>& mountPoints, const QByteArray& path);
};

}  // namespace varneska
