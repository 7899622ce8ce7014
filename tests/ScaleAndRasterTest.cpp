/*
 * Tests of the range pass's scale, the grey a value gets on that scale, and where the raster pass
 * puts each token's cell. Each pass runs over a text written to a memory file and opened as a run
 * opens any file, with a RecordingHost keeping the cells drawn. The range rows check the seeds of
 * 1000 and 0 and the ratio of (maximum − minimum) / 100. The layout rows check that painting
 * starts at column 1 of row 1 and skips every even row.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "run/RangePass.h"
#include "run/RasterPass.h"
#include "tests/Fields.h"
#include "tests/ForcedSimd.h"
#include "tests/RecordingHost.h"
#include "tests/RowName.h"
#include "tests/TextFile.h"

namespace varneska {
namespace {

using test::Cell;
using test::Fields;
using test::RecordingHost;

using test::RepeatedFields;

// The passes over a text of the test, read from a file as a run reads it.
PlotScale RangeOfText(const std::string& text, PlotHost& host) {
    // The file must outlive the pass, which reads it through its /proc/self/fd path with the run's
    // default piece size.
    const test::TextFile file(text);
    // ForcedSimd::Settings fixes which scanning path the range pass takes, so every run of this
    // test takes the same one.
    return RangePass(DataText::Open(file.Path(), RunSettings{}.piece), host,
                     test::ForcedSimd::Settings());
}

void RasterOfText(const std::string& text, const PlotScale& scale, PlotHost& host) {
    const test::TextFile file(text);
    // The scale is passed in rather than found, so a layout row depends only on its token count.
    RasterPass(DataText::Open(file.Path(), RunSettings{}.piece), scale, host);
}

struct RangeCase {
    const char* name;
    std::string text;
    double minimum;
    double maximum;
    double ratio;
};

void PrintTo(const RangeCase& row, std::ostream* out) {
    *out << row.name;
}

class RangeTable : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeTable, FindsTheScale) {
    const RangeCase& row = GetParam();
    RecordingHost host;
    const PlotScale scale = RangeOfText(row.text, host);
    // Minimum and maximum are a token's value or a seed, so they are compared exactly; the ratio
    // comes from a division and needs only to be near.
    EXPECT_EQ(scale.Minimum, row.minimum);
    EXPECT_EQ(scale.Maximum, row.maximum);
    EXPECT_DOUBLE_EQ(scale.Ratio, row.ratio);
}

// Each ratio is (maximum − minimum) / 100: for no token, (0 − 1000) / 100 = −10; for "1500 x2000
// x", (2000 − 1000) / 100 = 10.
INSTANTIATE_TEST_SUITE_P(
    Texts, RangeTable,
    testing::Values(RangeCase{"NoTokenKeepsTheSeeds", "", 1000.0, 0.0, -10.0},
                    RangeCase{"OnlyEmptyTokens", "   ", 0.0, 0.0, 0.0},
                    // No leading space, so no empty token pulls the minimum down.
                    RangeCase{"SeedsBoundLargeValues", "1500 x2000 x", 1000.0, 2000.0, 10.0},
                    RangeCase{"NegativeValuesKeepMaximumAtZero", "-5 x-2 x", -5.0, 0.0, 0.05},
                    RangeCase{"SignColumnGivesEmptyFirstToken", " .5 ", 0.0, 0.5, 0.005},
                    RangeCase{"FieldsOfSeven", RepeatedFields("7", 400), 0.0, 7.0, 0.07},
                    RangeCase{"OneTokenSetsBoth", "5x", 5.0, 5.0, 0.0}),
    test::RowName{});

struct GreyCase {
    const char* name;
    double value;
    double ratio;
    int grey;
};

void PrintTo(const GreyCase& row, std::ostream* out) {
    *out << row.name;
}

class GreyTable : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyTable, HoldsTheGreyToItsScale) {
    const GreyCase& row = GetParam();
    // The rows bear out the grey as value × ratio × 255, cut toward zero and held to 0..255: 7 ×
    // 0.07 × 255 = 124.95 gives 124, and 1 × 0.5 × 255 = 127.5 gives 127.
    EXPECT_EQ(GreyLevel(row.value, row.ratio), row.grey);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// In NotANumberIsBlack, 0 × infinity gives NaN; in InfiniteIsWhite, 1e308 × 1e308 overflows to
// infinity.
INSTANTIATE_TEST_SUITE_P(Values, GreyTable,
                         testing::Values(GreyCase{"TruncatedTowardZero", 7.0, 0.07, 124},
                                         GreyCase{"HalfIsCutDown", 1.0, 0.5, 127},
                                         GreyCase{"ExactlyWhite", 1.0, 1.0, 255},
                                         GreyCase{"AboveWhiteIsWhite", 10.0, 1.0, 255},
                                         GreyCase{"FarAboveSixteenBitsIsWhite", 200.0, 2.0, 255},
                                         GreyCase{"InfiniteIsWhite", 1e308, 1e308, 255},
                                         GreyCase{"ZeroIsBlack", 0.0, 0.07, 0},
                                         GreyCase{"NegativeValueIsBlack", -5.0, 1.0, 0},
                                         GreyCase{"NegativeRatioIsBlack", 5.0, -10.0, 0},
                                         GreyCase{"FarBelowSixteenBitsIsBlack", -1e300, 1.0, 0},
                                         GreyCase{"NotANumberIsBlack", 0.0, kInfinity, 0},
                                         GreyCase{"SmallestVisibleGrey", 1.0, 1.0 / 255.0, 1}),
                         test::RowName{});

struct LayoutCase {
    const char* name;
    std::size_t tokens;  // tokens the raster pass sees
    std::size_t cells;
    Cell first;
    Cell last;
};

void PrintTo(const LayoutCase& row, std::ostream* out) {
    *out << row.name;
}

class LayoutTable : public testing::TestWithParam<LayoutCase> {};

// The grey level repeated in each of the three low bytes, as the colour a cell carries.
constexpr std::uint32_t kGrey124 = 124u * 0x010101u;

TEST_P(LayoutTable, PaintsEveryOtherRow) {
    const LayoutCase& row = GetParam();
    RecordingHost host;
    RasterOfText(RepeatedFields("7", row.tokens), PlotScale{0.0, 7.0, 0.07}, host);
    const std::vector<Cell> cells = host.Cells();
    // Asserting the count first keeps front and back from being compared on a wrong list; rows
    // expecting no cell skip them.
    ASSERT_EQ(cells.size(), row.cells);
    if (!cells.empty()) {
        EXPECT_EQ(cells.front(), row.first);
        EXPECT_EQ(cells.back(), row.last);
    }
}

// Tokens 1 to 61 take columns 60 to 120 of row 0, so token 62 wraps to column 1 of row 1 at x = 2.
// Token 181 ends row 1 at x = 240, and tokens 182 to 301 fill row 2, which is not painted. Of 400
// tokens, the last 99 lie on row 3, giving 120 + 99 = 219 cells.
INSTANTIATE_TEST_SUITE_P(
    TokenCounts, LayoutTable,
    testing::Values(
        LayoutCase{"NoToken", 0, 0, {}, {}}, LayoutCase{"FirstRowIsNeverPainted", 61, 0, {}, {}},
        LayoutCase{"SixtySecondTokenIsTheFirstCell",
                   62,
                   1,
                   {2, 1, 4, 2, kGrey124},
                   {2, 1, 4, 2, kGrey124}},
        LayoutCase{"RowOneComplete", 181, 120, {2, 1, 4, 2, kGrey124}, {240, 1, 242, 2, kGrey124}},
        LayoutCase{"RowTwoIsSkipped", 301, 120, {2, 1, 4, 2, kGrey124}, {240, 1, 242, 2, kGrey124}},
        LayoutCase{"RowThreeStarts", 302, 121, {2, 1, 4, 2, kGrey124}, {2, 3, 4, 4, kGrey124}},
        LayoutCase{
            "FourHundredSevens", 400, 219, {2, 1, 4, 2, kGrey124}, {198, 3, 200, 4, kGrey124}}),
    test::RowName{});

// Every token's place in the picture: token t of the pass (from 1) carries the value t mod 200
// plus a half, which at ratio 1/255 paints the grey t mod 200, so each cell names its token.
TEST(RasterPass, PlacesEveryTokenInItsRowAndColumn) {
    // The first painted token, six full rows and 17 more: token 799 lands on column 18 of row 7, a
    // painted row.
    constexpr std::size_t kTokens = 62 + 120 * 6 + 17;
    std::vector<std::string> numbers;
    for (std::size_t t = 1; t <= kTokens; ++t) {
        // Taking t mod 200 keeps each grey inside 0..255; the half survives the cut toward zero,
        // so the grey is exactly t mod 200.
        numbers.push_back(std::to_string(t % 200) + ".5");
    }
    RecordingHost host;
    RasterOfText(Fields(numbers), PlotScale{0.0, 2.55, 1.0 / 255.0}, host);

    std::vector<Cell> expected;
    for (std::size_t t = 62; t <= kTokens; ++t) {
        // Token 62 maps to row 1, column 1, and every 120 tokens after it start the next row.
        const std::size_t row = (t - 62) / 120 + 1;
        const std::size_t column = (t - 62) % 120 + 1;
        if (row % 2 == 1) {
            const auto x = static_cast<float>(2 * column);
            const auto y = static_cast<float>(row);
            expected.push_back(
                {x, y, x + 2, y + 1, static_cast<std::uint32_t>(t % 200) * 0x010101u});
        }
    }
    EXPECT_EQ(host.Cells(), expected);
}

TEST(RasterPass, EmptyTokensInAPaintedRowAreBlack) {
    // 61 tokens fill row 0; the run of spaces then gives empty tokens in row 1.
    RecordingHost host;
    RasterOfText(RepeatedFields("7", 61) + std::string(10, ' ') + "x", PlotScale{0.0, 7.0, 0.07},
                 host);
    const std::vector<Cell> cells = host.Cells();
    ASSERT_FALSE(cells.empty());
    for (const Cell& cell : cells) {
        // An empty token reads as 0, and 0 × 0.07 × 255 cuts to grey 0.
        EXPECT_EQ(cell.colour, 0u);
    }
}

}  // namespace
}  // namespace varneska
