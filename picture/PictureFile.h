#pragma once
// PictureFile: a picture written as a PNG file, whole or not at all. The plot window's Save
// Picture As and the command line's --save write through it, on a worker, so both leave a file
// exactly as drawn, or none and an old file as it was; a device or a FIFO is written into.
//
// It needs no application object and no display: the picture is encoded here, with zlib.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>

#include "picture/FileReplacement.h"
#include "run/FileIdentity.h"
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

    // Writes the PNG bytes to fileName as FileReplacement puts a file in place: a missing file
    // or a regular one is replaced by the whole picture or left untouched (a picture it replaces
    // keeps its permissions), a link is followed, a device or FIFO is written into. It can wait on
    // the device, so it runs on a worker. Returns nothing when written, else the failure: 61 for
    // a full disk, 70 for a folder that may not be written, 76 for one that does not exist. data,
    // when given, is the data file, which is refused as the place. Where stop is given and set
    // before the picture is put in place, nothing is written and the failure is ECANCELED.
    static FileReplacement::Outcome Write(const QByteArray& png, const QString& fileName,
                                          const std::atomic<bool>* stop = nullptr,
                                          const FileIdentity* data = nullptr);

    // The same to a path given as its bytes (a command line's), which need not be UTF-8.
    static FileReplacement::Outcome WriteTo(const QByteArray& png, const QByteArray& path,
                                            const std::atomic<bool>* stop = nullptr,
                                            const FileIdentity* data = nullptr);

    // Save Picture As: written as Write writes it, whatever comes, except that a wait for a
    // reader that takes no more (a FIFO or a socket nobody reads from) ends once abandon is set,
    // with ECANCELED; a file on a slow device is still written whole and put in place.
    static FileReplacement::Outcome WriteUnlessAbandoned(const QByteArray& png,
                                                         const QString& fileName,
                                                         const std::atomic<bool>& abandon);
};

}  // namespace varneska
