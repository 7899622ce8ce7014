#pragma once
// DirectoryListing: what the folder list and the file list show of one folder: its visible
// subfolders and its visible regular files, each sorted as a person reads them. The folder is
// read once for both lists.
//
// Names are kept as the bytes the file system gave, so a name that is not valid UTF-8 still opens;
// the text shown is only for the eye. Hidden entries (a leading period) are left out, and so are
// FIFOs, sockets and devices. Links count as what they point to; a dangling link is left out.

#include <QByteArray>
#include <QList>
#include <QString>

namespace varneska {

class DirectoryListing {
public:
    struct Entry {
        QByteArray name;  // as the file system holds it
        QString shown;    // for display
    };

    // Reads the folder's entries. It can wait on the folder's device, so the lists call it on a
    // worker. Throws RunError: 76 when the folder does not exist or is not a folder (a file of
    // that name is no folder to find), 70 when it may not be read, 57 on a device error, 68 when
    // the device or its server has gone.
    static DirectoryListing Read(const QByteArray& folder);

    // The text shown for a name that may not be valid UTF-8.
    static QString Shown(const QByteArray& name);

    const QList<Entry>& Folders() const noexcept { return m_folders; }
    const QList<Entry>& Files() const noexcept { return m_files; }

private:
    QList<Entry> m_folders;
    QList<Entry> m_files;
};

}  // namespace varneska
