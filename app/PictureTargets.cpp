/*
 * Works out, for each file, the path of its picture in the target folder, refusing the list when
 * two files map to one path, and creates that folder like mkdir -p, checking that it is a
 * directory that can be written. Both run before any plotting starts.
 */
#include "app/PictureTargets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <cerrno>
#include <string_view>

#include "app/ShownName.h"
#include "picture/PictureFile.h"
#include "text/TextFormat.h"

namespace varneska {

std::vector<QByteArray> PictureTargets::InFolder(const QByteArray& folder,
                                                 const std::vector<QByteArray>& files,
                                                 QByteArray& clash) {
    std::vector<QByteArray> pictures;
    pictures.reserve(files.size());
    QHash<QByteArray, std::size_t> byName;
    for (std::size_t k = 0; k < files.size(); ++k) {
        QByteArray picture = folder;
        // The slash is added only where it is missing, so "out" and "out/" give the same paths.
        if (!picture.endsWith('/')) {
            picture += '/';
        }
        // data.txt.gz is pictured as data.txt is, as data.png.
        const std::string_view plain = WithoutFormatEnding(
            std::string_view(files[k].constData(), static_cast<std::size_t>(files[k].size())));
        picture += QFile::encodeName(
            PictureFile::NameFor(QByteArray(plain.data(), static_cast<qsizetype>(plain.size()))));
        // byName keeps the first file for each path, so the message names the earlier file first.
        // Only the first clash is reported.
        if (const auto same = byName.constFind(picture); same != byName.cend()) {
            clash = ShownName::Of(files[*same]) + " and " + ShownName::Of(files[k]) +
                    " would both be saved as " + ShownName::Of(picture) + ".";
            return {};
        }
        byName.insert(picture, k);
        pictures.push_back(picture);
    }
    return pictures;
}

int PictureTargets::MakeFolder(const QByteArray& folder) {
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) {
        if (errno != ENOENT) {
            return errno;
        }
        // Each folder on the way, from the first that is missing; one made meanwhile by another
        // program is as good.
        for (qsizetype at = 1; at <= folder.size(); ++at) {
            if (at < folder.size() && folder[at] != '/') {
                continue;
            }
            const QByteArray part = folder.left(at);
            if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
                return errno;
            }
        }
        // Stat again so that info describes the folder just made, for the checks below.
        if (::stat(folder.constData(), &info) != 0) {
            return errno;
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    // access tests write permission against the real user's ids.
    if (::access(folder.constData(), W_OK) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace varneska
