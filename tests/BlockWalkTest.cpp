// The walk on block masks, taken in turns with the scanner as the range pass's workers take it,
// cuts every text into the tokens of the literal character walk, at every level of instructions:
// runs of spaces across the edges of blocks, tokens whose closing space is in the next block or
// further, texts of spaces only or none, and line breaks; from position 1 and from 2.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/BlockWalk.h"
#include "run/TokenScanner.h"
#include "tests/Fields.h"
#include "tests/ReferenceRun.h"
#include "tests/RowName.h"

namespace varneska {
namespace {

using Tokens = std::vector<std::pair<std::uint64_t, std::string>>;  // first position, characters

constexpr SimdLevel kLevels[] = {SimdLevel::Plain, SimdLevel::Sse2, SimdLevel::Avx2};

// The text wholly in memory, the block walk taking whatever whole tokens it can and the scanner
// the rest, in turns.
Tokens TakenInTurns(std::string_view text, std::uint64_t start, SimdLevel level) {
    Tokens tokens;
    TokenScanner scanner(text, start);
    BlockWalk blocks(level);
    std::string_view chars;
    for (;;) {
        if (scanner.BetweenTokens()) {
            scanner.MoveTo(blocks.Walk(text.data(), 1, text.size(), scanner.Position(),
                                       [&](const char* first, std::size_t size) {
                                           tokens.emplace_back(
                                               static_cast<std::uint64_t>(first - text.data()) + 1,
                                               std::string(first, size));
                                       }));
        }
        if (scanner.Next(chars) != TokenScanner::Cut::Whole) {
            return tokens;
        }
        tokens.emplace_back(scanner.TokenStart(), std::string(chars));
    }
}

Tokens Literal(std::string_view text, std::uint64_t start) {
    Tokens tokens;
    for (test::LiteralToken& token : test::LiteralWalk(text, start)) {
        tokens.emplace_back(token.start, std::move(token.chars));
    }
    return tokens;
}

void ExpectLiteralAtEveryLevel(std::string_view text) {
    for (const SimdLevel level : kLevels) {
        for (const std::uint64_t start : {1u, 2u}) {
            EXPECT_EQ(TakenInTurns(text, start, level), Literal(text, start))
                << "level " << static_cast<int>(level) << ", from " << start;
        }
    }
}

struct WalkCase {
    const char* name;
    std::string text;
};

void PrintTo(const WalkCase& row, std::ostream* out) {
    *out << row.name;
}

class BlockWalkTable : public testing::TestWithParam<WalkCase> {};

TEST_P(BlockWalkTable, CutsTheTokensOfTheCharacterWalk) {
    ExpectLiteralAtEveryLevel(GetParam().text);
}

std::string Times(int count, const std::string& part) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += part;
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BlockWalkTable,
    testing::Values(
        WalkCase{"Fields", test::RepeatedFields("7.25", 60)},
        WalkCase{"FieldsWithLineBreaks", Times(8, test::RepeatedFields("3.5", 9) + "\r\n")},
        WalkCase{"SpaceRunsAcrossBlockEdges",
                 std::string(61, '1') + "     " + std::string(58, '2') + "  " +
                     std::string(63, '3') + "   " + test::RepeatedFields("4", 40)},
        WalkCase{"ClosingSpaceInTheNextBlock",
                 "5 " + std::string(100, '9') + " " + test::RepeatedFields("6", 40)},
        WalkCase{"TokenLongerThanTwoBlocks", test::RepeatedFields("1", 10) + std::string(200, '8') +
                                                 " " + test::RepeatedFields("2", 60)},
        WalkCase{"OnlySpaces", std::string(300, ' ')}, WalkCase{"NoSpace", std::string(300, '5')},
        WalkCase{"SpaceLast", std::string(127, '4') + " "},
        WalkCase{"EveryOtherSpace", Times(150, "1 ")}, WalkCase{"Empty", ""}),
    test::RowName{});

// Texts of spaces, digits, periods and line feeds at every density, of every length to a few
// blocks, so that every way a run of spaces can fall across a block's edge comes.
TEST(BlockWalk, CutsRandomTextsAsTheCharacterWalk) {
    std::mt19937_64 random(20260601);
    const std::string alphabet = " 12.\n";
    for (int round = 0; round < 400; ++round) {
        const auto length = std::uniform_int_distribution<std::size_t>(0, 400)(random);
        std::discrete_distribution<int> pick(
            {std::uniform_real_distribution<double>(0.05, 0.9)(random), 1.0, 1.0, 0.2, 0.1});
        std::string text(length, ' ');
        for (char& c : text) {
            c = alphabet[static_cast<std::size_t>(pick(random))];
        }
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
        ExpectLiteralAtEveryLevel(text);
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace varneska
