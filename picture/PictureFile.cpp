#include "picture/PictureFile.h"

#include <fcntl.h>
#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/RowDeflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varneska {

namespace {

// Whether the count pixels at pixel are all grey: their red, green and blue alike.
bool AllGrey(const QRgb* pixel, int count) {
    int x = 0;
    QRgb differs = 0;  // blue against green, and green against red, in the two low bytes
#if defined(__SSE2__)
    // Four pixels at a time: a pixel at a time, the looks at the picture cost more than packing it.
    __m128i differ = _mm_setzero_si128();
    for (; x + 4 <= count; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + x));
        differ = _mm_or_si128(differ, _mm_xor_si128(four, _mm_srli_epi32(four, 8)));
    }
    differ = _mm_and_si128(differ, _mm_set1_epi32(0xFFFF));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
#endif
    for (; x < count; ++x) {
        differs |= (pixel[x] ^ (pixel[x] >> 8)) & 0xFFFFu;
    }
    return differs == 0;
}

// The grey of each of the count pixels at pixel (its low byte), less that of the pixel to its
// left, into out.
void GreyDifferences(const QRgb* pixel, int count, unsigned char* out) {
    int x = 0;
    unsigned char left = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time, for the same reason.
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    __m128i before = _mm_setzero_si128();  // the sixteen greys before, the last of them on the left
    for (; x + 16 <= count; x += 16) {
        const auto four = [&](int k) {
            return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + x + k)),
                                 lowByte);
        };
        // Each grey is 0 to 255, so packing them saturates none.
        const __m128i greys =
            _mm_packus_epi16(_mm_packs_epi32(four(0), four(4)), _mm_packs_epi32(four(8), four(12)));
        const __m128i lefts = _mm_or_si128(_mm_slli_si128(greys, 1), _mm_srli_si128(before, 15));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_sub_epi8(greys, lefts));
        before = greys;
    }
    if (x > 0) {
        left = static_cast<unsigned char>(pixel[x - 1]);
    }
#endif
    for (; x < count; ++x) {
        const auto grey = static_cast<unsigned char>(pixel[x]);
        out[x] = static_cast<unsigned char>(grey - left);
        left = grey;
    }
}

}  // namespace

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
    const auto line = [&pixels](int y) {
        return reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    };
    // A picture of greys, as a plot on a grey background is, is written as grey: a byte a pixel.
    // Each row a filter byte and its pixels, each as its difference from the pixel to its left
    // ("Sub"): zero within a cell, and small between cells of a gradient. Grey rows are written
    // as each is found grey, while it is at hand; at the first row that is not, the picture is
    // written again in colour.
    const auto rowCount = static_cast<std::size_t>(height);
    const auto greyRowBytes = static_cast<std::size_t>(width);
    const std::unique_ptr<unsigned char[]> rows(
        new unsigned char[(3 * greyRowBytes + 1) * rowCount]);
    bool grey = true;
    for (int y = 0; y < height && grey; ++y) {
        const QRgb* const pixel = line(y);
        grey = AllGrey(pixel, width);
        unsigned char* const row = rows.get() + static_cast<std::size_t>(y) * (greyRowBytes + 1);
        row[0] = 1;  // Sub
        GreyDifferences(pixel, width, row + 1);
    }
    const int channels = grey ? 1 : 3;
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    for (int y = 0; y < height && !grey; ++y) {
        const QRgb* const pixel = line(y);
        unsigned char* const row = rows.get() + static_cast<std::size_t>(y) * (rowBytes + 1);
        row[0] = 1;  // Sub
        unsigned char* at = row + 1;
        QRgb left = 0;
        for (int x = 0; x < width; ++x) {
            *at++ = static_cast<unsigned char>(qRed(pixel[x]) - qRed(left));
            *at++ = static_cast<unsigned char>(qGreen(pixel[x]) - qGreen(left));
            *at++ = static_cast<unsigned char>(qBlue(pixel[x]) - qBlue(left));
            left = pixel[x];
        }
    }
    const std::vector<unsigned char> packed =
        RowDeflate::Stream(rows.get(), rowBytes + 1, rowCount);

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
    chunk("IDAT", packed.data(), packed.size());           // but deflate and the filter above
    chunk("IEND", nullptr, 0);
    return png;
}

namespace {

// As PictureFile::WriteTo: stopBeforePutting, whether a stop set once the picture is written still
// keeps it from its place.
FileReplacement::Outcome WriteThrough(const QByteArray& png, const QByteArray& path,
                                      const std::atomic<bool>* stop, const FileIdentity* data,
                                      bool stopBeforePutting) {
    // Whole and on its device before it is put in place, and its name on the device after, so
    // the place holds the whole picture or what it held, whenever the system may stop.
    FileReplacement file(AT_FDCWD, path, data);
    if (file.Failed()) {
        return file.Failed();
    }
    if (auto failure = file.Write(png, stop)) {
        return failure;
    }
    if (auto failure = file.Flush()) {
        return failure;
    }
    if (stopBeforePutting && stop != nullptr && stop->load()) {
        return FileReplacement::Failure{RunError::Code::Internal, ECANCELED, false, {}};
    }
    if (auto failure = file.PutInPlace()) {
        return failure;
    }
    return file.FlushFolder();
}

}  // namespace

FileReplacement::Outcome PictureFile::Write(const QByteArray& png, const QString& fileName,
                                            const std::atomic<bool>* stop,
                                            const FileIdentity* data) {
    return WriteThrough(png, QFile::encodeName(fileName), stop, data, true);
}

FileReplacement::Outcome PictureFile::WriteTo(const QByteArray& png, const QByteArray& path,
                                              const std::atomic<bool>* stop,
                                              const FileIdentity* data) {
    return WriteThrough(png, path, stop, data, true);
}

FileReplacement::Outcome PictureFile::WriteUnlessAbandoned(const QByteArray& png,
                                                           const QString& fileName,
                                                           const std::atomic<bool>& abandon) {
    return WriteThrough(png, QFile::encodeName(fileName), &abandon, nullptr, false);
}

}  // namespace varneska
