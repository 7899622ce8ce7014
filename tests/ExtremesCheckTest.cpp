// The range pass reads a value only where its check is unsure the token is within the extremes so
// far. One table of tokens: those the check must send on to the reader, those it may decide, and
// those whose number ends before the token does. Each is held to the check's verdict between wide
// extremes, and placed in texts as a new largest, a new smallest and a near miss, across piece
// borders, at the cuts of 2 and 3 workers, on block masks at each level and as the last field,
// where the scale must be that of reading every value, to the bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/BlockWalk.h"
#include "run/DataText.h"
#include "run/ExtremesCheck.h"
#include "run/RangePass.h"
#include "run/Val.h"
#include "tests/Fields.h"
#include "tests/RecordingHost.h"
#include "tests/ReferenceRun.h"
#include "tests/RowName.h"
#include "tests/TextFile.h"

namespace varneska {
namespace {

struct CheckCase {
    const char* name;
    std::string token;  // as the walk gives it, before its closing space
    // A number just beside it, or, for a token sent on, between its value and what a reading of
    // its first characters alone would give.
    std::string near;
    bool within;  // the check finds it within extremes of 0 and 1E300
};

void PrintTo(const CheckCase& row, std::ostream* out) {
    *out << row.name;
}

class CheckTable : public testing::TestWithParam<CheckCase> {};

// The range pass as the main window has it run: on workers, the progress in stretches.
class StretchHost : public PlotHost {
public:
    void SetProgressMax(float) override {}
    void SetProgressValue(float) override {}
    void DoEvents() override {}
    void ShowPlot() override {}
    void DrawCell(float, float, float, float, std::uint32_t) override {}
    void Progress(std::uint64_t, std::uint64_t) override {}
    bool NeedsEveryCharacter() const override { return false; }
};

bool SameBits(const PlotScale& a, const PlotScale& b) {
    return std::bit_cast<std::uint64_t>(a.Minimum) == std::bit_cast<std::uint64_t>(b.Minimum) &&
           std::bit_cast<std::uint64_t>(a.Maximum) == std::bit_cast<std::uint64_t>(b.Maximum) &&
           std::bit_cast<std::uint64_t>(a.Ratio) == std::bit_cast<std::uint64_t>(b.Ratio);
}

TEST_P(CheckTable, DecidesOnlyWhatItMay) {
    const CheckCase& row = GetParam();
    ExtremesCheck check;
    Extremes extremes;
    check.Take(extremes, Val("0"), "0");
    check.Take(extremes, Val("1E300"), "1E300");
    const std::string token = row.token + ' ';
    // In a text that goes on, so the register may look past the token, and at the text's end.
    const std::string text = token + "7777777777777777777777777777777";
    EXPECT_EQ(check.Within({text.data(), token.size()}, text.data() + text.size()), row.within);
    EXPECT_EQ(check.Within(token, token.data() + token.size()), row.within);
    EXPECT_EQ(check.WithinPlain(token), row.within);
}

TEST_P(CheckTable, RunsGiveTheScaleOfEveryValue) {
    const CheckCase& row = GetParam();
    const std::string& t = row.token;
    const std::string& n = row.near;
    const std::vector<std::vector<std::string>> arrangements = {
        {n, t},  // the token last: a new largest or smallest past its neighbour, the last field
        {t, n},  // its neighbour a near miss of it, or past it
        {"0.5", t, n, t, "2"},
        {n, n, t, "1E-5", t},
        {"0.001", "1E20", t, n},  // within wide extremes, or past them
        {n, "1E20", t},           // a near miss of the smallest under a far largest
        {n, "0", t},              // of the largest over a far smallest
    };
    for (const std::vector<std::string>& numbers : arrangements) {
        // With the leading sign column, and without, so that the text has no value 0 but its own;
        // the last field, or followed by enough of the text for the check's register.
        const std::string fields = test::Fields(numbers);
        const std::string tail = test::RepeatedFields(n, 16);  // moves no extreme
        for (const std::string& text :
             {fields, fields.substr(1), fields + tail, fields.substr(1) + tail}) {
            const PlotScale expected = test::ReferenceRun(text).scale;
            const test::TextFile file(text);
            for (const std::size_t piece :
                 std::initializer_list<std::size_t>{1, 2, 3, 5, 8, 13, 64, 4096}) {
                for (const unsigned workers : {1u, 2u, 3u}) {
                    // The walk on block masks at each level, where a piece holds blocks.
                    for (const SimdLevel simd :
                         piece < 2 * BlockWalk::kBlock
                             ? std::vector<SimdLevel>{SimdLevel::Best}
                             : std::vector<SimdLevel>{SimdLevel::Plain, SimdLevel::Sse2,
                                                      SimdLevel::Avx2}) {
                        RunSettings settings;
                        settings.piece = piece;
                        settings.workers = workers;
                        settings.parallelFrom = 0;
                        settings.probe = 16;
                        settings.simd = simd;
                        StretchHost onWorkers;
                        test::RecordingHost inOrder;
                        for (PlotHost* host : {static_cast<PlotHost*>(&onWorkers),
                                               static_cast<PlotHost*>(&inOrder)}) {
                            const PlotScale scale =
                                RangePass(DataText::Open(file.Path(), piece), *host, settings);
                            EXPECT_TRUE(SameBits(scale, expected))
                                << "text \"" << text << "\", pieces of " << piece << ", " << workers
                                << " workers, level " << static_cast<int>(simd) << ", "
                                << (host == &inOrder ? "in order" : "on workers") << ": "
                                << scale.Minimum << " to " << scale.Maximum << ", not "
                                << expected.Minimum << " to " << expected.Maximum;
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, CheckTable,
    testing::Values(
        // Plain to see: decided.
        CheckCase{"Decimal", "7.25", "7.250000000000001", true},
        CheckCase{"Integer", "12", "12.00000000000001", true},
        CheckCase{"LeadingPeriod", ".5", "0.4999999999999999", true},
        CheckCase{"TrailingPeriod", "5.", "5.000000000000001", true},
        CheckCase{"ZerosAfterThePeriod", "0.0012", "0.001200000000000001", true},
        CheckCase{"Zero", "0", "0.000", true},
        CheckCase{"ZeroWithAnExponent", "0.00E+00", "0", true},
        CheckCase{"ExponentSigned", "1.23E+05", "123000.0000000001", true},
        CheckCase{"ExponentLowerNegative", "4.5e-7", "4.500000000000001e-7", true},
        CheckCase{"ExponentUnsigned", "3E2", "299.9999999999999", true},
        CheckCase{"DExponent", "1.5D+03", "1500.000000000001", true},
        CheckCase{"LowerDExponent", "1.5d3", "1499.999999999999", true},
        // Digits alone beside a largest of as many digits before the period, or one fewer.
        CheckCase{"FirstDigitBelowTheLargests", "6.999", "7", true},
        CheckCase{"FirstDigitOfTheLargest", "7.5", "7", true},
        CheckCase{"OneDigitMoreThanTheLargest", "10.5", "9.99", true},
        CheckCase{"DigitsOnlyBelowTheLargest", "1999", "2000", true},
        CheckCase{"ADigitMoreThanAFractionsLargest", "1.5", ".95", true},
        CheckCase{"SixteenDigitsPastTheRegister", "1234567.890123456", "1234567.890123457", true},
        CheckCase{"BelowEveryDouble", "1E-400", "0", true},
        // The number ends before the token: decided by what comes before.
        CheckCase{"CommaEndsIt", "1,99999", "1.000000000000001", true},
        CheckCase{"CarriageReturnEndsIt", "2.5\r", "2.5", true},
        CheckCase{"SecondPeriodEndsIt", "3.5.9", "3.500000000000001", true},
        CheckCase{"LetterEndsIt", "4x9", "4.000000000000001", true},
        CheckCase{"HighByteEndsIt", "6\xC3\xA9", "5.999999999999999", true},
        CheckCase{"LetterEndsTheExponent", "1.5E+02x", "150.0000000000001", true},
        CheckCase{"PeriodEndsTheExponent", "2E3.5", "2000", true},
        CheckCase{"SignAfterTheDigits", "5-3", "4.999999999999999", true},
        // Sent on to the reader.
        CheckCase{"AboveEveryDouble", "9.9E+999", "1E300", false},
        CheckCase{"Minus", "-7.25", "10", false},
        CheckCase{"Plus", "+7.25", "7.250000000000001", false},
        CheckCase{"ExponentWithoutDigits", "1.5E", "1.4", false},
        CheckCase{"ExponentSignWithoutDigits", "1.5E-", "1.6", false},
        CheckCase{"ExponentOfFourDigits", "1E0300", "1E100", false},
        CheckCase{"TabJoinsDigits", "1\t2", "10", false},
        CheckCase{"LineFeedJoinsDigits", "1\n2", "10", false},
        CheckCase{"LineFeedJoinsTheExponent", "1E\n5", "10", false},
        CheckCase{"LeadingLineFeed", "\n5", "1", false},
        CheckCase{"ZeroBeforeADigit", "05", "1", false},
        CheckCase{"ZerosBeforeDigitsBelowTheLargest", "0099.5", "100", false},
        CheckCase{"SeventeenDigits", "1.2345678901234567", "1.234567890123456", false},
        CheckCase{"NoDigit", ".", "0", false}, CheckCase{"Empty", "", "0", false}),
    test::RowName{});

// The range pass over text, read in pieces of piece characters, on 1 and 2 workers at each level
// of instructions the walk can use: the scale of reading every value, to the bit. what: the text,
// as a failure names it.
void ExpectScaleOfEveryValue(const std::string& text, std::size_t piece, const std::string& what) {
    const PlotScale expected = test::ReferenceRun(text).scale;
    const test::TextFile file(text);
    for (const unsigned workers : {1u, 2u}) {
        for (const SimdLevel simd : {SimdLevel::Plain, SimdLevel::Sse2, SimdLevel::Avx2}) {
            RunSettings settings;
            settings.piece = piece;
            settings.probe = std::min(piece, settings.probe);
            settings.workers = workers;
            settings.parallelFrom = 0;
            settings.simd = simd;
            StretchHost host;
            const PlotScale scale =
                RangePass(DataText::Open(file.Path(), settings.piece), host, settings);
            EXPECT_TRUE(SameBits(scale, expected))
                << what << ", " << workers << " workers, level " << static_cast<int>(simd) << ": "
                << scale.Minimum << " to " << scale.Maximum << ", not " << expected.Minimum
                << " to " << expected.Maximum;
        }
    }
}

// Tokens seen within from the block masks: digits and periods alone, by their digits before the
// period and their first digit, and those with an exponent of one or two digits, moved up by it,
// beside a largest of as many digits or one fewer; each among enough fields for the walk on masks
// to take it, at several offsets in a block, with a zero in the text (where the masks decide) and
// without: the scale is that of reading every value.
TEST(ExtremesCheck, TokensSeenOnMasksGiveTheScaleOfEveryValue) {
    const std::pair<const char*, const char*> rows[] = {
        {"7", "6.999"},
        {"7", "7.5"},
        {"7", "7"},
        {"7", "8"},
        {"9.99", "10.5"},
        {"10", "09.99"},
        {"10", "10"},
        {"10", "10.0001"},
        {"2000", "1999.99"},
        {"2000", "2000.01"},
        {".95", "1.5"},
        {".95", ".96"},
        {"100", "0099.5"},
        {"5", "4.9.9"},
        {"5", "5..1"},
        {"99999", "100000"},
        {"1", "1.0000000000000001"},
        {"3", "29"},
        {"3", "."},
        {"2.5", "2.50000000000000001"},
        // Exponents: up, down, of one digit and two, D for E, and forms the masks leave alone.
        {"1000", "9.99E2"},
        {"1000", "9.99E+02"},
        {"1000", "1.0E3"},
        {"1000", "1.01e3"},
        {"1000", "0.5E4"},
        {"1000", "99.9E-1"},
        {"1000", "10.1D+02"},
        {"1000", "1E-5"},
        {"1000", "1.2.3E5"},
        {"1000", "5E123"},
        {"1000", "5E010"},
        {"1000", "5E-123"},
        {"1000", "E5"},
        {"1000", ".E5"},
        {"1000", "1E-"},
        {"1000", "2E+2.5"},
        {"1000", "1E5E3"},
        {"1000", "2E+-1"},
        {"1000", "9E\t9"},
        {"1000", "9F2"},
        {"5", "4.99E00"},
        {"5", "5.01E-00"},
    };
    for (const auto& [largest, token] : rows) {
        for (const char* smallest : {"0", "0.25"}) {
            for (std::size_t pad = 0; pad < 12; pad += 3) {
                const std::string text = test::Fields({smallest, largest}) +
                                         test::RepeatedFields("0.5", 30 + pad) +
                                         test::Fields({token}) + test::RepeatedFields("0.5", 40);
                ExpectScaleOfEveryValue(text, RunSettings{}.piece, "text \"" + text + "\"");
            }
        }
    }
}

// A text of plain numbers with one in share of them in exponent form, of random signs after the
// letter, of E and D, now and then longer than the masks a waiting token keeps; its largest and
// smallest anywhere.
std::string MixedText(std::mt19937& random, std::size_t count, unsigned share) {
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        std::string token;
        if (share != 0 && random() % share == 0) {
            token = std::to_string(random() % 10) + "." + std::to_string(random() % 100000);
            if (random() % 16 == 0) {
                token += std::string(30, static_cast<char>('0' + random() % 10));
            }
            token += "EeDd"[random() % 4];
            token += random() % 3 == 0 ? "-" : (random() % 2 == 0 ? "+" : "");
            token += std::to_string(random() % (random() % 8 == 0 ? 40 : 10));
        } else {
            token = std::to_string(random() % 100000);
            if (random() % 2 == 0) {
                token += "." + std::to_string(random() % 1000);
            }
        }
        text += test::Fields({token});
    }
    return text;
}

// The block walk judges the tokens with an exponent after the plain ones around them where they
// are mixed in, and in order where they are not: texts of every mix, and of mixes that change
// along the text, in small pieces so that the walk changes its way many times, give the scale of
// reading every value.
TEST(ExtremesCheck, TokensJudgedLaterOrInOrderGiveTheScaleOfEveryValue) {
    std::mt19937 random(30);
    std::vector<std::string> texts;
    for (const unsigned share : {0u, 8u, 3u, 2u, 1u}) {
        texts.push_back(MixedText(random, 3000, share));
    }
    texts.push_back(MixedText(random, 1500, 0) + MixedText(random, 1500, 1) +
                    MixedText(random, 1500, 0) + MixedText(random, 300, 2));
    // A largest that comes among the waiting tokens only, and a smallest after them; a largest
    // whose letter lies past the masks a waiting token keeps.
    texts.push_back(MixedText(random, 400, 2) + test::Fields({"9.9E+30"}) +
                    MixedText(random, 400, 1) + test::Fields({"0.0001"}));
    texts.push_back(MixedText(random, 400, 2) +
                    test::Fields({"1." + std::string(40, '2') + "E+45"}) +
                    MixedText(random, 400, 2));
    // Zeros of both signs, of which the first is the smallest: a -0 that waits before a plain 0,
    // after an infinity that leaves the smallest to them (no space first: an empty token is 0).
    std::string zeros;
    for (int k = 0; k < 400; ++k) {
        zeros += test::Fields({"-0", "0", k % 3 == 0 ? "0e0" : "-0.0"});
    }
    texts.push_back("1e999 " + zeros);
    // With a zero first too: then most tokens are within on their masks alone.
    for (std::size_t k = 0, count = texts.size(); k < count; ++k) {
        texts.push_back(test::Fields({"0"}) + texts[k]);
    }
    for (const std::string& text : texts) {
        for (const std::size_t piece : {std::size_t{4096}, std::size_t{65536}}) {
            ExpectScaleOfEveryValue(
                text, piece,
                std::to_string(text.size()) + " characters, pieces of " + std::to_string(piece));
        }
    }
}

}  // namespace
}  // namespace varneska
