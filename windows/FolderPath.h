#pragma once
// FolderPath: the path helpers of the window layer, on paths held as the bytes the file system
// uses. Join, Parent and Clean's steps only look at the text; IsFolder and Clean of a relative
// path ask the system, which can wait on a device, so the lists call those on their workers.

#include <sys/types.h>

#include <QByteArray>

namespace varneska {

class FolderPath {
public:
    // The path of name inside folder, with one separator between them.
    static QByteArray Join(const QByteArray& folder, const QByteArray& name);

    // The folder that holds path: "/" for the root and for a name right below it.
    static QByteArray Parent(const QByteArray& path);

    // Whether path is a folder, following links; its device where wanted.
    static bool IsFolder(const QByteArray& path, dev_t* device = nullptr);

    // The absolute form of a path, cleaned of "." and ".." steps and doubled separators, without
    // a closing separator but "/" for the root. A relative path is taken from the current folder,
    // by the bytes the system gives, so a name that is not UTF-8 stays as it is.
    static QByteArray Clean(const QByteArray& path);

    // The process's current folder, by the bytes the system gives. One that has been deleted
    // since the process went there is given by the path it had, and deleted is set.
    static QByteArray Current(bool* deleted = nullptr);
};

}  // namespace varneska
