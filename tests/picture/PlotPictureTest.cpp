// The cells a run hands the picture many at a time are painted as one at a time would paint them:
// the run's own three-by-two cells stored straight, and any other cell (at an edge, off the
// picture, not a number, out of an int's range, in halves, corners the other way round) as
// DrawCell draws it.

#include <QTest>
#include <cmath>
#include <limits>
#include <vector>

#include "picture/PlotPicture.h"

using namespace varneska;

using Cells = std::vector<PlotHost::Cell>;
Q_DECLARE_METATYPE(Cells)

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A run's cell at x, y in the given grey, three pixels wide and two high.
PlotHost::Cell RunCell(float x, float y, std::uint32_t grey) {
    return {x, y, x + 2.0f, y + 1.0f, grey * 0x010101u};
}

}  // namespace

class PlotPictureTest : public QObject {
    Q_OBJECT

private slots:
    void cellsAtOnceAsOneByOne_data() {
        QTest::addColumn<Cells>("cells");
        Cells row;
        for (int column = 1; column <= 120; ++column) {
            row.push_back(RunCell(static_cast<float>(2 * column), 7.0f,
                                  static_cast<std::uint32_t>(column * 2)));
        }
        QTest::newRow("a run's row, the last cell partly outside") << row;
        QTest::newRow("the last whole places and one past them")
            << Cells{RunCell(237, 238, 10), RunCell(238, 238, 20), RunCell(237, 239, 30),
                     RunCell(0, 0, 40),     RunCell(-1, 5, 50),    RunCell(5, -1, 60)};
        QTest::newRow("halves and negative zero")
            << Cells{RunCell(10.5f, 3, 70), RunCell(10, 3.5f, 80), RunCell(-0.0f, -0.0f, 90),
                     RunCell(-0.5f, 9, 100), RunCell(9, -0.4f, 110)};
        QTest::newRow("not numbers, infinities and beyond an int")
            << Cells{{kNaN, 4, 6, 5, 0x101010u},       {4, kNaN, 6, 5, 0x202020u},
                     {kNaN, kNaN, kNaN, kNaN, 0u},     {kInfinity, 4, kInfinity, 5, 0u},
                     {-kInfinity, 4, 6, 5, 0x303030u}, {3e9f, 4, 3e9f + 2, 5, 0u},
                     {-3e9f, 4, -3e9f + 2, 5, 0u},     {4, 2147483648.0f, 6, 2147483648.0f, 0u},
                     {4, 5e9f, 6, 5e9f + 1, 0u},       {4, -2147483648.0f, 6, 8, 0x404040u}};
        QTest::newRow("corners the other way round, and other sizes")
            << Cells{{12, 9, 10, 8, 0x505050u},
                     {20, 20, 23, 21, 0x606060u},
                     {30, 30, 32, 30, 0x707070u},
                     {40, 40, 40, 40, 0x808080u},
                     {50, 50, 52, 51.5f, 0x909090u}};
        QTest::newRow("colours with red, green and blue apart") << Cells{
            {60, 61, 62, 62, 0x0000FFu}, {63, 61, 65, 62, 0x00FF00u}, {66, 61, 68, 62, 0xFF0000u}};
    }

    void cellsAtOnceAsOneByOne() {
        QFETCH(Cells, cells);
        PlotPicture atOnce(PlotPicture::kPlainBackground);
        atOnce.DrawCells(cells.data(), cells.size());
        PlotPicture oneByOne(PlotPicture::kPlainBackground);
        for (const PlotHost::Cell& cell : cells) {
            oneByOne.DrawCell(cell.x1, cell.y1, cell.x2, cell.y2, cell.colour);
        }
        QCOMPARE(atOnce.Image(), oneByOne.Image());
        QVERIFY(atOnce.Image() != PlotPicture(PlotPicture::kPlainBackground).Image());
    }
};

QTEST_MAIN(PlotPictureTest)
#include "PlotPictureTest.moc"
