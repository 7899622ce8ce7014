#include "windows/FolderPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QList>

namespace varneska {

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
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

bool FolderPath::IsFolder(const QByteArray& path, dev_t* device) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return false;
    }
    if (device != nullptr) {
        *device = info.st_dev;
    }
    return true;
}

QByteArray FolderPath::Clean(const QByteArray& path) {
    QByteArray absolute = path;
    if (!absolute.startsWith('/')) {
        QByteArray current(4096, '\0');
        while (::getcwd(current.data(), static_cast<std::size_t>(current.size())) == nullptr &&
               current.size() < (1 << 20)) {
            current.resize(current.size() * 2);
        }
        current.truncate(static_cast<qsizetype>(qstrlen(current.constData())));
        absolute = Join(current, absolute);
    }
    QList<QByteArray> steps;
    for (const QByteArray& step : absolute.split('/')) {
        if (step.isEmpty() || step == ".") {
            continue;
        }
        if (step == "..") {
            if (!steps.isEmpty()) {
                steps.removeLast();
            }
            continue;
        }
        steps.push_back(step);
    }
    return '/' + steps.join('/');
}

}  // namespace varneska
