#pragma once
// PictureFile: a picture written as a PNG file, whole or not at all. The plot window's Save
// Picture As and the command line's --save write through it, on a worker, so both leave a file
// exactly as drawn, or none and an old file as it was.
//
// It needs no application object and no display: the picture is encoded here, with zlib.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>
#include <optional>

#include "run/RunError.h"

namespace varneska {

class PictureFile {
public:
    // The name proposed for the picture of dataFile (a path's bytes): the data file's name
    // without its ending, with .png; a name that is not UTF-8 readably, its stray bytes as
    // underscores; "plot.png" where there is no name.
    static QString NameFor(const QByteArray& dataFile);

    // The picture as a PNG file's bytes; empty when it cannot be encoded.
    static QByteArray Encode(const QImage& picture);

    // Writes the PNG bytes to fileName: beside it first, then put in its place, so it is the whole
    // picture or untouched (a picture it replaces keeps its permissions). It can wait on the
    // device, so it runs on a worker. Returns nothing when written, else the failure's number: 61
    // for a full disk, 70 for a folder that may not be written, 76 for one that does not exist.
    // Where stop is given and set before the file is put in place, nothing is written and
    // nothing is returned.
    static std::optional<RunError::Code> Write(const QByteArray& png, const QString& fileName,
                                               const std::atomic<bool>* stop = nullptr);

    // Write in two steps, for pictures put in place many at a time after one flush of their file
    // system (the command line's --save-to). A picture written beside target (a path's bytes):
    // the hidden file's path, or the failure's number with nothing left behind.
    struct Beside {
        QByteArray path;
        std::optional<RunError::Code> failure;
    };
    // Writes the PNG bytes whole into a new hidden file beside target, closed, and flushed to its
    // device when flush says so.
    static Beside WriteBeside(const QByteArray& png, const QByteArray& target, bool flush);
    // Renames the hidden file to target; on failure it is removed and the number returned.
    static std::optional<RunError::Code> PutInPlace(const QByteArray& beside,
                                                    const QByteArray& target);
};

}  // namespace varneska
