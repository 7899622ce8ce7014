/*
 * Reads the kernel's mount table with plain POSIX calls and keeps the mount points of file systems
 * that hold files, with their octal escapes undone. It also picks the mount point that holds a
 * path. VolumesIn and VolumeOf work on text alone.
 */
#include "windows/MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSet>
#include <cerrno>

namespace varneska {

namespace {

// Matched by exact type name, so any type not in the set counts as one that holds files.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const QSet<QByteArray> kPseudo = {
        "proc",       "sysfs",   "cgroup",    "cgroup2",         "devpts",      "devtmpfs",
        "mqueue",     "debugfs", "tracefs",   "securityfs",      "pstore",      "bpf",
        "configfs",   "fusectl", "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
    return kPseudo.contains(type);
}

QByteArray Unescaped(const QByteArray& field) {
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto isOctal = [&field](qsizetype at) {
            return field[at] >= '0' && field[at] <= '7';
        };
        // Only a backslash with three octal digits after it is decoded; any other backslash is
        // kept. For example, \040 gives 0*64 + 4*8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(i + 1) && isOctal(i + 2) &&
            isOctal(i + 3)) {
            const int code =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            text += static_cast<char>(code);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool Holds(const QByteArray& mountPoint, const QByteArray& path) {
    // Past the root, a mount point holds itself and paths below it after a slash, so /mnt does not
    // hold /mnt2.
    if (mountPoint == "/") {
        return path.startsWith('/');
    }
    return path == mountPoint || path.startsWith(mountPoint + '/');
}

}  // namespace

QList<QByteArray> MountTable::Volumes() {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray table;
    char buffer[16384];
    // An interrupted read is retried; any other error ends the loop, and what was read so far is
    // still parsed.
    for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        table.append(buffer, got);
    }
    ::close(fd);
    return VolumesIn(table);
}

QList<QByteArray> MountTable::VolumesIn(const QByteArray& table) {
    QList<QByteArray> mountPoints;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const auto separator = fields.indexOf("-");
        // Blank or cut-short lines have no type after the separator and are skipped.
        if (fields.size() < 5 || separator < 5 || separator + 1 >= fields.size() ||
            fields[separator + 1].isEmpty()) {
            continue;  // cut short: no type to tell what the file system is
        }
        if (!IsPseudoFileSystem(fields[separator + 1])) {
            mountPoints.push_back(Unescaped(fields[4]));
        }
    }
    return mountPoints;
}

QByteArray MountTable::VolumeOf(const QList<QByteArray>& mountPoints, const QByteArray& path) {
    QByteArray best;
    for (const QByteArray& mountPoint : mountPoints) {
        // Only a strictly longer match wins, so the first of two equal ones stays.
        if (Holds(mountPoint, path) && mountPoint.size() > best.size()) {
            best = mountPoint;
        }
    }
    return best;
}

}  // namespace varneska
