/*
 * Path helpers on file-system bytes. Join, Parent and the step folding in Clean only look at the
 * text, while IsFolder calls stat and Current calls getcwd, falling back to /proc/self/cwd. Clean
 * uses Current for a relative path, and Parent with IsFolder lets callers climb to the nearest
 * folder that exists.
 */
#include "windows/FolderPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <cerrno>

namespace varneska {

// Join("/", "usr") gives "/usr" and Join("/usr", "lib") gives "/usr/lib": a separator is added
// only when folder has no closing one.
QByteArray FolderPath::Join(const QByteArray& folder, const QByteArray& name) {
    QByteArray path = folder;
    if (!path.endsWith('/')) {
        path += '/';
    }
    path += name;
    return path;
}

QByteArray FolderPath::Parent(const QByteArray& path) {
    const auto slash = path.lastIndexOf('/');
    // A slash at index 0, as in "/usr", or no slash at all, gives "/"; "/usr/lib" gives "/usr".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool FolderPath::IsFolder(const QByteArray& path, dev_t* device) {
    struct stat info {};
    // stat follows links, so a link to a folder counts; any failure, a missing path included,
    // gives false.
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (device != nullptr) {
        *device = info.st_dev;
    }
    return true;
}

QByteArray FolderPath::Current(bool* deleted) {
    QByteArray current(4096, '\0');
    // getcwd fails with ERANGE while the buffer is too short; the buffer then doubles from 4096
    // bytes until it reaches the 1 MiB cap.
    while (::getcwd(current.data(), static_cast<std::size_t>(current.size())) == nullptr) {
        if (errno != ERANGE || current.size() >= (1 << 20)) {
            // The folder has been deleted (or cannot be named): the system still keeps the path
            // it had, marked as deleted.
            constexpr char kDeleted[] = " (deleted)";
            QByteArray link(4096, '\0');
            const ssize_t size =
                ::readlink("/proc/self/cwd", link.data(), static_cast<std::size_t>(link.size()));
            // readlink adds no terminator and returns -1 on failure, so truncating to its count,
            // or to zero, keeps only the bytes it wrote.
            link.truncate(std::max<qsizetype>(size, 0));
            if (link.endsWith(kDeleted)) {
                link.chop(static_cast<qsizetype>(sizeof kDeleted - 1));
            }
            if (deleted != nullptr) {
                *deleted = true;
            }
            return link.startsWith('/') ? link : QByteArray("/");
        }
        current.resize(current.size() * 2);
    }
    // On success the buffer holds a terminated string, so it is cut at the first zero byte.
    current.truncate(static_cast<qsizetype>(qstrlen(current.constData())));
    return current;
}

QByteArray FolderPath::Clean(const QByteArray& path) {
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        absolute = Join(Current(), absolute);
    }
    QList<QByteArray> steps;
    for (const QByteArray& step : absolute.split('/')) {
        if (step.isEmpty() || step == ".") {
            continue;
        }
        // At the root ".." is dropped, so "/../a" gives "/a"; "/a/./b//../c" keeps a, b, then
        // drops b and adds c, giving "/a/c".
        if (step == "..") {
            if (!steps.isEmpty()) {
                steps.removeLast();
            }
            continue;
        }
        steps.push_back(step);
    }
    // With no steps left the result is "/" alone.
    return '/' + steps.join('/');
}

}  // namespace varneska
