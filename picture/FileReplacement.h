#pragma once
// FileReplacement: one picture on its way to the place the user named, whatever that place is.
// PictureFile::Write (Save Picture As, --save) and PictureBatch (--save-to) write through it, on
// workers: it looks at the place, and every step may wait on the place's device.
//
// A place that is missing or a regular file gets a new file, written whole and flushed before it
// is put in place, so the place holds the whole picture or what it held before (another hard link
// to the old file keeps the old content, as an editor's save leaves it). A symbolic link is
// followed to the file it points to, which is replaced in that file's folder; a link to nothing
// is refused, as cp refuses it. A device, FIFO or socket, and what /dev/stdout or /dev/fd/N leads
// to, is opened and written into, as a shell's redirection would.
//
// The new file is made without a name (O_TMPFILE) where the file system can, and named only as
// it goes in place, so a process killed before then leaves nothing; elsewhere it has a short
// hidden name of its own beside the place, whatever the place's name.

#include <sys/stat.h>

#include <QByteArray>
#include <atomic>
#include <optional>
#include <string>

#include "run/FileIdentity.h"
#include "run/RunError.h"

namespace varneska {

class FileReplacement {
public:
    struct Failure {
        RunError::Code code;
        int error = 0;            // the system's number for it, where it gave one
        bool sameAsData = false;  // the place is the very data file the picture shows
        std::string cause;        // words beyond the code's own, where they help
    };
    using Outcome = std::optional<Failure>;  // nothing when it went well

    // Looks at place, relative to the folder open as folder (or AT_FDCWD), and opens what the
    // picture will be written into. data, when given, is refused as a place. On a failure
    // (Failed) nothing is left behind.
    FileReplacement(int folder, const QByteArray& place, const FileIdentity* data);
    // Whatever was not put in place is dropped.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    const Outcome& Failed() const noexcept { return m_failure; }
    // Whether a new file goes in the place's name (it is missing or a regular file), rather than
    // the place being written into.
    bool Replaces() const noexcept { return !m_writesInto; }
    // Whether the place is a name in the folder given, with no link followed out of it.
    bool InFolder() const noexcept { return m_inFolder; }

    // Writes the bytes whole. Where the place takes them slowly (a FIFO that is read slowly), it
    // waits for room, and gives up once stop is set. A reader that has gone is error EPIPE.
    Outcome Write(const QByteArray& bytes, const std::atomic<bool>* stop);
    // Puts the written bytes on the device, where that applies: not to a pipe or /dev/null.
    Outcome Flush();
    // Puts the new file in place, or closes the place written into.
    Outcome PutInPlace();
    // Puts the place's folder, with the name just put in it, on its device.
    Outcome FlushFolder();
    // Drops what was written and not put in place: nothing is left of it.
    void Discard() noexcept;

private:
    Outcome Open(int folder, const QByteArray& place, const FileIdentity* data);
    // descriptor: the one of this process that place leads to through /proc, or -1.
    Outcome OpenToWriteInto(int folder, const QByteArray& place, const FileIdentity* data,
                            int descriptor = -1);
    // Connects to the socket at place, where it is one, or takes the descriptor that holds it;
    // leaves m_fd closed and errno as the open left it where it is not a socket.
    Outcome ConnectToSocket(int folder, const QByteArray& place, int descriptor);
    Outcome OpenNewFile(int folder, const QByteArray& path, const struct stat* old);
    // A new hidden name in the folder, linked to the open file or made for it.
    Outcome NameTemporary(bool link);
    void Close() noexcept;

    int m_folder = -1;  // the folder the new file goes in; the caller's when not m_ownFolder
    bool m_ownFolder = false;
    bool m_inFolder = false;
    QByteArray m_name;       // the place's name in m_folder
    QByteArray m_temporary;  // the new file's hidden name, while it has one
    int m_fd = -1;
    bool m_writesInto = false;
    bool m_unnamed = false;  // made with O_TMPFILE, not yet linked
    bool m_exists = false;   // an old file is replaced
    mode_t m_placeType = 0;  // what is written into
    Outcome m_failure;
};

}  // namespace varneska
