#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "run/TokenScanner.h"
#include "tests/RowName.h"

namespace varneska {
namespace {

struct ScanCase {
    const char* name;
    std::string text;
    std::uint64_t start;
    std::vector<std::string> tokens;
    // Positions reported for every taken character; empty means "not checked in this row".
    std::vector<std::uint64_t> positions;
};

void PrintTo(const ScanCase& row, std::ostream* out) {
    *out << row.name;
}

class ScanTable : public testing::TestWithParam<ScanCase> {};

// The tokens of the walk from start, and the progress value of every character it takes, as the
// passes report them.
void Walk(std::string_view text, std::uint64_t start, std::vector<std::string>& tokens,
          std::vector<std::uint64_t>& positions) {
    TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token) == TokenScanner::Cut::Whole) {
        for (std::uint64_t i = 1; i <= token.size(); ++i) {
            positions.push_back(scanner.TokenStart() + i);
        }
        tokens.emplace_back(token);
    }
}

// The same walk with the text given in windows of windowSize characters, one after another, as
// the passes read it: a token that runs past its window comes in parts, joined here.
void WalkInWindows(std::string_view text, std::uint64_t start, std::size_t windowSize,
                   std::vector<std::string>& tokens, std::vector<std::uint64_t>& positions,
                   std::vector<std::uint64_t>& stops) {
    using Cut = TokenScanner::Cut;
    TokenScanner scanner(text.size(), start);
    std::uint64_t next = 1;  // where the next window starts
    std::string token;
    std::string_view chars;
    for (;;) {
        const Cut cut = scanner.Next(chars);
        if (cut == Cut::End) {
            break;
        }
        if (cut == Cut::NeedWindow) {
            while (next + windowSize <= scanner.Position()) {
                next += windowSize;  // windows the walk has nothing to take from
            }
            ASSERT_LE(next, text.size()) << "a window past the text";
            scanner.SetWindow(text.substr(next - 1, windowSize), next);
            next += windowSize;
            continue;
        }
        if (cut == Cut::Whole || cut == Cut::First) {
            stops.push_back(scanner.TokenStart());
            token.clear();
        }
        for (std::uint64_t i = 1; i <= chars.size(); ++i) {
            positions.push_back(scanner.CharsStart() + i);
        }
        token += chars;
        if (cut == Cut::Whole || cut == Cut::Last) {
            tokens.push_back(token);
        }
    }
    stops.push_back(scanner.Position());
}

// The positions the walk from start stands at: each token's start, then just past the text.
std::vector<std::uint64_t> Stops(std::string_view text, std::uint64_t start) {
    std::vector<std::uint64_t> stops;
    TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token) == TokenScanner::Cut::Whole) {
        stops.push_back(scanner.TokenStart());
    }
    stops.push_back(scanner.Position());
    return stops;
}

TEST_P(ScanTable, DeliversTokensAndPositions) {
    const ScanCase& row = GetParam();
    std::vector<std::string> tokens;
    std::vector<std::uint64_t> positions;
    Walk(row.text, row.start, tokens, positions);

    EXPECT_EQ(tokens, row.tokens);
    if (!row.positions.empty()) {
        EXPECT_EQ(positions, row.positions);
    }
    // Every taken character is reported exactly once, and the reports rise within a token.
    std::size_t taken = 0;
    for (const std::string& token : tokens) {
        taken += token.size();
    }
    EXPECT_EQ(positions.size(), taken);
    // The text read in windows of any size gives the same walk, to the position.
    for (const std::size_t windowSize : {1u, 2u, 3u, 7u, 64u}) {
        std::vector<std::string> inWindows;
        std::vector<std::uint64_t> windowPositions;
        std::vector<std::uint64_t> windowStops;
        WalkInWindows(row.text, row.start, windowSize, inWindows, windowPositions, windowStops);
        EXPECT_EQ(inWindows, tokens) << "windows of " << windowSize;
        EXPECT_EQ(windowPositions, positions) << "windows of " << windowSize;
        EXPECT_EQ(windowStops, Stops(row.text, row.start)) << "windows of " << windowSize;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanTable,
    testing::Values(
        ScanCase{"EmptyTextGivesNothing", "", 1, {}, {}},
        ScanCase{"EmptyTextFromTwoGivesNothing", "", 2, {}, {}},
        ScanCase{"LoneSpaceIsOneEmptyToken", " ", 1, {""}, {}},
        ScanCase{"LoneSpaceFromTwoIsNoToken", " ", 2, {}, {}},
        ScanCase{"LastCharacterIsNeverTaken", "5", 1, {""}, {}},
        ScanCase{"TwoFieldsFromOne", " 12  34 ", 1, {"", "12 ", "34"}, {3, 4, 5, 7, 8}},
        ScanCase{"TwoFieldsFromTwo", " 12  34 ", 2, {"12 ", "34"}, {3, 4, 5, 7, 8}},
        ScanCase{"SignColumnsAreSkipped", " .5 -.3  .7 ", 2, {".5 ", ".3 ", ".7"}, {}},
        ScanCase{"CharacterAfterSpaceIsSkippedFromOne",
                 "1 2 3 4 5",
                 1,
                 {"1 ", "", "3 ", "", ""},
                 {2, 3, 6, 7}},
        ScanCase{"CharacterAfterSpaceIsSkippedFromTwo",
                 "1 2 3 4 5",
                 2,
                 {"", "2 ", "", "4 "},
                 {4, 5, 8, 9}},
        ScanCase{"LineBreakRunsIntoNextSignColumn",
                 " .5 \r\n .2 ",
                 2,
                 {".5 ", "\n ", "2"},
                 {3, 4, 5, 7, 8, 10}},
        ScanCase{"RunOfSpacesGivesEmptyTokens", "    ", 1, {"", "", "", ""}, {}},
        ScanCase{"TokenStartingAtLastPositionIsEmpty", "ab  c", 1, {"ab ", ""}, {2, 3, 4}},
        ScanCase{"LastCharacterAfterSpaceIsSkipped", "ab c", 1, {"ab "}, {2, 3, 4}},
        ScanCase{"TextWithoutSpacesLosesOnlyItsLastCharacter", "12345", 1, {"1234"}, {2, 3, 4, 5}},
        ScanCase{"TabsAndLettersAreTokenCharacters", "\tx\ty z", 1, {"\tx\ty "}, {2, 3, 4, 5, 6}},
        ScanCase{"StartPastTheTextGivesNothing", "ab", 3, {}, {}},
        ScanCase{"LongTokenComesWhole",
                 " " + std::string(150, '7') + "  8 ",
                 2,
                 {std::string(150, '7') + " ", "8"},
                 {}},
        ScanCase{"LongTextWithoutSpace", std::string(100, 'x'), 1, {std::string(99, 'x')}, {}},
        ScanCase{"LineFeedsBetweenNumbers",
                 " 5" + std::string(90, '\n') + "7 ",
                 1,
                 {"", "5" + std::string(90, '\n') + "7"},
                 {}}),
    test::RowName{});

TEST(TokenScanner, PositionEndsJustPastTheText) {
    for (const std::string text : {"", " ", "5", " 12  34 ", "1 2 3 4 5", "abc  "}) {
        for (const std::uint64_t start : {1u, 2u}) {
            TokenScanner scanner(text, start);
            std::string_view token;
            while (scanner.Next(token) == TokenScanner::Cut::Whole) {
            }
            EXPECT_EQ(scanner.Position(), std::max<std::uint64_t>(text.size() + 1, start))
                << "text \"" << text << "\" from " << start;
        }
    }
}

TEST(TokenScanner, TokensAreViewsIntoTheText) {
    const std::string text = " 12  34 ";
    TokenScanner scanner(text, 2);
    std::string_view token;
    ASSERT_EQ(scanner.Next(token), TokenScanner::Cut::Whole);
    EXPECT_EQ(token.data(), text.data() + 1);
    EXPECT_EQ(scanner.TokenStart(), 2u);
}

struct MeetCase {
    const char* name;
    std::string text;
};

void PrintTo(const MeetCase& row, std::ostream* out) {
    *out << row.name;
}

class WalksMeet : public testing::TestWithParam<MeetCase> {};

// Where the three walks from a cut meet, the walks from 1 and from 2 pass, at every cut: the
// range pass's workers start there. Found from a window of the text around the cut, as the range
// pass looks for it, it is the same point, or none where the window is too short to tell.
TEST_P(WalksMeet, AtAPointEveryWalkPasses) {
    const MeetCase& row = GetParam();
    const std::vector<std::uint64_t> fromOne = Stops(row.text, 1);
    const std::vector<std::uint64_t> fromTwo = Stops(row.text, 2);
    int met = 0;
    for (std::uint64_t cut = 1; cut <= row.text.size() + 1; cut += 1 + row.text.size() / 97) {
        const auto point = TokenScanner::MeetingPoint(row.text, cut, 4096);
        const std::string_view window = std::string_view(row.text).substr(
            std::min<std::uint64_t>(cut - 1, row.text.size()), 64);
        const auto inWindow = TokenScanner::MeetingPoint(window, cut, row.text.size(), cut, 4096);
        if (inWindow) {
            EXPECT_EQ(inWindow, point) << cut;
        }
        if (!point) {
            continue;
        }
        ++met;
        EXPECT_GE(*point, cut);
        EXPECT_TRUE(std::find(fromOne.begin(), fromOne.end(), *point) != fromOne.end()) << cut;
        if (cut >= 2) {  // a walk passes where the walks meet if it starts at or before the cut
            EXPECT_TRUE(std::find(fromTwo.begin(), fromTwo.end(), *point) != fromTwo.end()) << cut;
        }
    }
    EXPECT_GT(met, 0);  // at the latest just past the text
}

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WalksMeet,
    testing::Values(
        MeetCase{"Empty", ""}, MeetCase{"OneCharacter", "5"},
        MeetCase{"Fields", Repeated(" 7.25 ", 3000)},
        MeetCase{"FieldsWithLineBreaks", Repeated(" 12.5 -3 \r\n 4E2 ", 2000)},
        // The walks from 1 and from 2 take every other number and never meet before the end.
        MeetCase{"SingleDigitsNeverMeet", Repeated("1 ", 6000)},
        MeetCase{"NoSpaceAtAll", std::string(20000, '9')},
        MeetCase{"EndsInSpaces", Repeated(" 3 ", 2000) + std::string(9000, ' ')},
        MeetCase{"OneLongTokenInTheMiddle",
                 Repeated(" 1 ", 1000) + std::string(30000, '\t') + Repeated(" 2 ", 1000)}),
    test::RowName{});

}  // namespace
}  // namespace varneska
