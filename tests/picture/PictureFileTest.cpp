// The picture files the program writes: whatever the picture, the PNG it encodes reads back as
// the same pixels, through Qt's own reader (which checks the stream's lengths, its check value
// and every chunk's CRC), and takes no more room than its pixels written out plainly.

#include <zlib.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <random>

#include "picture/PictureFile.h"
#include "picture/PlotPicture.h"
#include "picture/RowDeflate.h"

using namespace varneska;

namespace {

QImage Filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A plot as a run paints it: two-pixel cells in every other row, greys from a few bands, as the
// varied values of a long file give.
QImage Plot(unsigned seed, bool colour) {
    PlotPicture picture(PlotPicture::kPlainBackground);
    std::mt19937 random(seed);
    for (int row = 1; row < PlotPicture::kSize; row += 2) {
        for (int column = 1; column <= 120; ++column) {
            const auto grey = static_cast<std::uint32_t>(random() % 4 == 0 ? random() % 256 : 255);
            const std::uint32_t cell = colour ? grey * 0x0101u : grey * 0x010101u;
            const auto x = static_cast<float>(2 * column);
            const auto y = static_cast<float>(row);
            picture.DrawCell(x, y, x + 2.0f, y + 1.0f, cell);
        }
    }
    return picture.Image();
}

QImage Noise(int width, int height, unsigned seed, bool grey) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto value = static_cast<int>(random() & 0xFFFFFFu);
            image.setPixel(x, y,
                           grey ? qRgb(value & 0xFF, value & 0xFF, value & 0xFF)
                                : qRgb(value >> 16, (value >> 8) & 0xFF, value & 0xFF));
        }
    }
    return image;
}

// Runs of one grey of every length from 1 to 600, one after another, so that every split of a
// long run into copies is met.
QImage Runs() {
    QImage image(181'000 / 60, 60, QImage::Format_RGB32);
    int x = 0;
    int y = 0;
    for (int length = 1; length <= 600; ++length) {
        const int grey = length % 2 == 0 ? 40 : 200;
        for (int i = 0; i < length; ++i) {
            image.setPixel(x, y, qRgb(grey, grey, grey));
            if (++x == image.width()) {
                x = 0;
                y = (y + 1) % image.height();
            }
        }
    }
    return image;
}

}  // namespace

class PictureFileTest : public QObject {
    Q_OBJECT

private slots:
    void encodesEveryPictureExactly_data() {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("the plot of a run") << Plot(1, false);
        QTest::newRow("a plot in colours") << Plot(2, true);
        QTest::newRow("a new plot window's picture")
            << PlotPicture(PlotPicture::kPlainBackground).Image();
        QTest::newRow("grey noise") << Noise(240, 240, 3, true);
        QTest::newRow("colour noise") << Noise(240, 240, 4, false);
        QTest::newRow("one pixel") << Filled(1, 1, qRgb(12, 34, 56));
        QTest::newRow("one tall column") << Noise(1, 500, 5, true);
        QTest::newRow("runs of every length to 600") << Runs();
        // A row of 3 * 11000 + 1 bytes: the row above lies beyond deflate's reach.
        QTest::newRow("rows too long to copy") << Noise(11000, 3, 6, false);
        QTest::newRow("long rows alike") << Filled(11000, 3, qRgb(1, 2, 3));
        QImage oneColouredPixel = Filled(240, 240, qRgb(90, 90, 90));
        oneColouredPixel.setPixel(239, 239, qRgb(90, 91, 90));
        QTest::newRow("grey but for one pixel") << oneColouredPixel;
    }

    void encodesEveryPictureExactly() {
        QFETCH(QImage, picture);
        const QByteArray png = PictureFile::Encode(picture);
        QImage read;
        QVERIFY(read.loadFromData(png, "PNG"));
        QCOMPARE(read.convertToFormat(QImage::Format_RGB32), picture);
        // At most 9 bits a byte; besides, a PNG has 57 bytes of its own, and the stream 6 and a
        // few bits.
        const qsizetype plain = (3 * picture.width() + 1) * picture.height();
        QVERIFY2(png.size() <= plain + plain / 8 + 57 + 6 + 8,
                 QByteArray::number(png.size()).constData());
    }

    // The stream itself, for any bytes: rows that are no picture's included.
    void streamInflatesToItsRows_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("rowLength");
        QTest::newRow("nothing") << QByteArray() << 1;
        QTest::newRow("one byte") << QByteArray("\x07", 1) << 1;
        QTest::newRow("rows of two") << QByteArray("abababab") << 2;
        QTest::newRow("a run across rows") << QByteArray(994, 'z') << 7;
        std::mt19937 random(7);
        QByteArray noise(70'000, '\0');
        for (char& byte : noise) {
            byte = static_cast<char>(random() % 3);  // short runs, and copies from above by chance
        }
        QTest::newRow("bytes of three values") << noise << 700;
        // Rows of 40 like the one above but for one byte, at each place in turn, and a run of
        // one byte that ends at each place: every end of a match within a word and past it.
        QByteArray oneDiffers;
        QByteArray runsEnding;
        for (int at = 0; at < 40; ++at) {
            QByteArray row(40, 'a');
            oneDiffers += row;
            row[at] = 'b';
            oneDiffers += row;
            QByteArray run(40, 'c');
            std::fill(run.begin(), run.begin() + at + 1, 'r');
            runsEnding += run;
        }
        QTest::newRow("rows unlike the one above at one place") << oneDiffers << 40;
        QTest::newRow("runs ending at every place") << runsEnding << 40;
        QTest::newRow("one row of 70,000") << noise << 70'000;
    }

    void streamInflatesToItsRows() {
        QFETCH(QByteArray, rows);
        QFETCH(int, rowLength);
        const auto* const bytes = reinterpret_cast<const unsigned char*>(rows.constData());
        const std::vector<unsigned char> stream =
            RowDeflate::Stream(bytes, static_cast<std::size_t>(rowLength),
                               static_cast<std::size_t>(rows.size() / rowLength));
        QByteArray inflated(rows.size() + 1, '\0');
        auto size = static_cast<uLongf>(inflated.size());
        QCOMPARE(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size, stream.data(),
                            stream.size()),
                 Z_OK);
        inflated.resize(static_cast<qsizetype>(size));
        QCOMPARE(inflated, rows);
    }
};

QTEST_MAIN(PictureFileTest)
#include "PictureFileTest.moc"
