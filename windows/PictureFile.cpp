#include "windows/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace varneska {

QString PictureFile::NameFor(const QByteArray& dataFile) {
    const QByteArray name = dataFile.mid(dataFile.lastIndexOf('/') + 1);
    QString baseName = QFileInfo(QFile::decodeName(name)).completeBaseName();
    baseName.replace(QChar::ReplacementCharacter, QLatin1Char('_'));
    if (baseName.isEmpty()) {
        baseName = QStringLiteral("plot");
    }
    return baseName + QStringLiteral(".png");
}

QByteArray PictureFile::Encode(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const int height = pixels.height();
    // A picture of greys, as a plot on a grey background is, is written as grey: a byte a pixel.
    bool grey = true;
    for (int y = 0; y < height && grey; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width && grey; ++x) {
            grey = qRed(line[x]) == qGreen(line[x]) && qGreen(line[x]) == qBlue(line[x]);
        }
    }
    const int channels = grey ? 1 : 3;
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Each row a filter byte and its pixels. A plot is made of cells of one colour, two pixels
    // high and (but for their edge) two wide: a row that repeats the one above is written as its
    // difference from it ("Up": all zero), any other as the difference from the pixel to the left
    // ("Sub": zero within a cell), which deflate packs into next to nothing.
    std::vector<unsigned char> rows((rowBytes + 1) * static_cast<std::size_t>(height));
    std::vector<unsigned char> previous(rowBytes, 0);
    std::vector<unsigned char> current(rowBytes);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            if (grey) {
                current[at] = static_cast<unsigned char>(qBlue(line[x]));
            } else {
                current[at] = static_cast<unsigned char>(qRed(line[x]));
                current[at + 1] = static_cast<unsigned char>(qGreen(line[x]));
                current[at + 2] = static_cast<unsigned char>(qBlue(line[x]));
            }
        }
        unsigned char* row = rows.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
        if (y > 0 && current == previous) {
            row[0] = 2;  // Up
            std::fill(row + 1, row + 1 + rowBytes, 0);
        } else {
            row[0] = 1;  // Sub
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const unsigned left = i >= static_cast<std::size_t>(channels)
                                          ? current[i - static_cast<std::size_t>(channels)]
                                          : 0u;
                row[1 + i] = static_cast<unsigned char>(current[i] - left);
            }
        }
        std::swap(previous, current);
    }
    const uLong rowsSize = rows.size();
    uLongf packedSize = compressBound(rowsSize);
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), rowsSize, Z_BEST_SPEED) != Z_OK) {
        return {};
    }
    packed.resize(packedSize);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const char* type, const unsigned char* data, std::size_t size) {
        const auto bigEndian = [&png](std::uint32_t value) {
            for (const int shift : {24, 16, 8, 0}) {
                png.append(static_cast<char>((value >> shift) & 0xFFu));
            }
        };
        bigEndian(static_cast<std::uint32_t>(size));
        const qsizetype start = png.size();
        png.append(type, 4);
        png.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        bigEndian(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(png.constData() + start),
                  static_cast<uInt>(png.size() - start))));
    };
    const auto size = [](int value, unsigned char* at) {
        const auto v = static_cast<std::uint32_t>(value);
        at[0] = static_cast<unsigned char>(v >> 24);
        at[1] = static_cast<unsigned char>(v >> 16);
        at[2] = static_cast<unsigned char>(v >> 8);
        at[3] = static_cast<unsigned char>(v);
    };
    unsigned char header[13] = {};
    size(width, header);
    size(height, header + 4);
    header[8] = 8;                                         // bits a channel
    header[9] = static_cast<unsigned char>(grey ? 0 : 2);  // grey, or red, green and blue
    chunk("IHDR", header, sizeof header);                  // no compression, filter or interlace
    chunk("IDAT", packed.data(), packed.size());           // but deflate and the filters above
    chunk("IEND", nullptr, 0);
    return png;
}

std::optional<RunError::Code> PictureFile::Write(const QByteArray& png, const QString& fileName,
                                                 const std::atomic<bool>* stop) {
    // Written beside the target first and renamed over it once whole, so the target is either the
    // whole picture or untouched; every write, the flush to the device and the close are checked
    // before the rename, so a disk that fills up leaves no short file in place.
    const QByteArray target = QFile::encodeName(fileName);
    const qsizetype slash = target.lastIndexOf('/');
    // A name of its own beside the target: hidden, and told apart by the process and a count.
    static std::atomic<std::uint64_t> written{0};
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.' +
                    QByteArray::number(static_cast<qlonglong>(::getpid())) + '-' +
                    QByteArray::number(static_cast<qulonglong>(written++));
        // Made as a new file is, with the permissions the user's mask leaves.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return RunError::CodeOfErrno(errno);
        }
    }
    if (fd < 0) {
        return RunError::CodeOfErrno(EEXIST);
    }
    const auto fail = [&temporary](int error, int open) {
        if (open >= 0) {
            ::close(open);
        }
        ::unlink(temporary.constData());
        return std::optional<RunError::Code>(RunError::CodeOfErrno(error));
    };
    // A picture it replaces keeps its permissions.
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return fail(errno, fd);
    }
    for (qsizetype done = 0; done < png.size();) {
        const ssize_t wrote =
            ::write(fd, png.constData() + done, static_cast<std::size_t>(png.size() - done));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno, fd);
        }
        done += wrote;
    }
    if (::fdatasync(fd) != 0) {
        return fail(errno, fd);
    }
    if (::close(fd) != 0) {
        return fail(errno, -1);
    }
    if (stop != nullptr && stop->load()) {
        ::unlink(temporary.constData());
        return std::nullopt;  // asked to stop: nothing is put in place, and nothing to report
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return fail(errno, -1);
    }
    return std::nullopt;
}

}  // namespace varneska
