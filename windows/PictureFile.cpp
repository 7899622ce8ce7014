#include "windows/PictureFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>

namespace varneska {

namespace {

// The number of a failed write, from what Qt says of the file. Qt reports a full device on a
// write as a resource error; an open that fails says only that it failed, so the folder tells
// why: missing, or not writable by this user.
RunError::Code WriteErrorCode(const QSaveFile& file, bool opened) {
    if (!opened) {
        const QFileInfo folder(QFileInfo(file.fileName()).absolutePath());
        if (!folder.isDir()) {
            return RunError::Code::PathNotFound;
        }
        if (!folder.isWritable()) {
            return RunError::Code::PermissionDenied;
        }
        return RunError::Code::PathFileAccess;
    }
    switch (file.error()) {
        case QFileDevice::ResourceError:
            return RunError::Code::DiskFull;
        case QFileDevice::PermissionsError:
            return RunError::Code::PermissionDenied;
        default:
            return RunError::Code::DeviceIo;
    }
}

}  // namespace

QByteArray PictureFile::Encode(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        return {};
    }
    return png;
}

std::optional<RunError::Code> PictureFile::Write(const QByteArray& png, const QString& fileName,
                                                 const std::atomic<bool>* stop) {
    // QSaveFile writes to a temporary file beside the target and renames it over the target on
    // commit. It does not see a failure of the buffered writes' last flush, though, and would
    // rename a short file into place: so every write and the flush are checked before the commit.
    QSaveFile file(fileName);
    const bool opened = file.open(QIODevice::WriteOnly);
    if (opened && file.write(png) == png.size() && file.flush() && (stop == nullptr || !*stop) &&
        file.commit()) {
        return std::nullopt;
    }
    const RunError::Code code = WriteErrorCode(file, opened);
    if (opened) {
        file.cancelWriting();  // the temporary file goes; the target stays as it was
    }
    return code;
}

}  // namespace varneska
