// The walk on block masks, taken in turns with the scanner as the range pass's workers take it,
// cuts every text into the tokens of the literal character walk, at every level of instructions:
// runs of spaces across the edges of blocks, tokens whose closing space is in the next block or
// further, texts of spaces only or none, and line breaks; from position 1 and from 2.

#include <gtest/gtest.h>

#include <algorithm>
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

// What the walk says of a token's characters, next to what they are: its digits and the
// characters neither a digit, a period nor a space, up to its closing space.
void ExpectShapeOf(const char* first, std::size_t size, BlockWalk::Shape shape) {
    const std::string_view chars(first, size);
    // The masks hold 64 characters: the closing space of a token of 64 is past them.
    for (std::size_t k = 0; k < std::min<std::size_t>(size, 64); ++k) {
        const char c = chars[k];
        const bool digit = c >= '0' && c <= '9';
        EXPECT_EQ((shape.digits >> k) & 1u, digit ? 1u : 0u) << "token \"" << chars << "\", " << k;
        EXPECT_EQ((shape.others >> k) & 1u, !digit && c != '.' && c != ' ' ? 1u : 0u)
            << "token \"" << chars << "\", " << k;
    }
    if (size == 0) {
        EXPECT_FALSE(shape.Plain(size)) << "an empty token";
    }
}

// The text wholly in memory, the block walk taking whatever whole tokens it can and the scanner
// the rest, in turns.
Tokens TakenInTurns(std::string_view text, std::uint64_t start, SimdLevel level) {
    Tokens tokens;
    TokenScanner scanner(text, start);
    BlockWalk blocks(level);
    std::string_view chars;
    for (;;) {
        if (scanner.BetweenTokens()) {
            scanner.MoveTo(blocks.Walk(
                text.data(), 1, text.size(), scanner.Position(),
                [&](const char* first, std::size_t size, BlockWalk::Shape shape) {
                    ExpectShapeOf(first, size, shape);
                    tokens.emplace_back(static_cast<std::uint64_t>(first - text.data()) + 1,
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
        WalkCase{"EveryOtherSpace", Times(150, "1 ")}, WalkCase{"Empty", ""},
        WalkCase{"SignsExponentsAndOtherCharacters",
                 Times(12, " -1.5E+03  2.25 -.5 \r\n 07  1.2.3  4-5 9\t1 x12 12x ")}),
    test::RowName{});

// Texts of spaces, digits, periods, line feeds, signs and exponents at every density, of every
// length to a few blocks, so that every way a run of spaces can fall across a block's edge comes.
TEST(BlockWalk, CutsRandomTextsAsTheCharacterWalk) {
    std::mt19937_64 random(20260601);
    const std::string alphabet = " 12.\n-E";
    for (int round = 0; round < 400; ++round) {
        const auto length = std::uniform_int_distribution<std::size_t>(0, 400)(random);
        std::discrete_distribution<int> pick(
            {std::uniform_real_distribution<double>(0.05, 0.9)(random), 1.0, 1.0, 0.2, 0.1, 0.05,
             0.05});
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

// A token of every length about a block's, closed by a space, starting at every offset of a block:
// its closing space up to 64 characters on, and the walk's next token two blocks on.
TEST(BlockWalk, TokensNearABlocksLengthFromEveryOffset) {
    for (std::size_t offset = 0; offset < BlockWalk::kBlock; ++offset) {
        for (std::size_t length = BlockWalk::kBlock - 4; length <= BlockWalk::kBlock + 2;
             ++length) {
            const std::string text = std::string(offset, ' ') + std::string(length, '7') + " " +
                                     test::RepeatedFields("4", 80);
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            ExpectLiteralAtEveryLevel(text);
            if (HasFailure()) {
                return;
            }
        }
    }
}

// One call at a time, in a window that starts anywhere in the text and a limit anywhere in it (in a
// block, on a block's edge, short of a whole block, past a batch of blocks): the walk takes the
// character walk's tokens from where it is put, in order, none with a character at or past the
// limit, stands where the next begins, and stops only where a token starts in the last full block
// or is longer than one.
TEST(BlockWalk, OneCallStandsWhereTheCharacterWalkGoesOn) {
    std::mt19937_64 random(20261214);
    const std::string alphabet = " 12.\n-E";
    for (int round = 0; round < 3000; ++round) {
        // Some longer than the blocks whose masks are found at a time.
        const std::size_t longest = round % 8 == 0 ? 10000 : 600;
        const auto length = std::uniform_int_distribution<std::size_t>(0, longest)(random);
        std::discrete_distribution<int> pick(
            {std::uniform_real_distribution<double>(0.02, 0.9)(random), 1.0, 1.0, 0.2, 0.1, 0.05,
             0.05});
        std::string text(length, ' ');
        for (char& c : text) {
            c = alphabet[static_cast<std::size_t>(pick(random))];
        }
        const std::uint64_t windowFirst =
            std::uniform_int_distribution<std::uint64_t>(1, 100)(random);
        const std::uint64_t limit =
            windowFirst + std::uniform_int_distribution<std::uint64_t>(0, length)(random);
        const SimdLevel level = kLevels[std::uniform_int_distribution<int>(0, 2)(random)];
        // Where the walk is put: on a token's start, as the scanner puts it.
        const std::vector<test::LiteralToken> all = test::LiteralWalk(text, 1);
        if (all.empty()) {
            continue;
        }
        const std::size_t first =
            std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(random);
        const std::uint64_t at = windowFirst + all[first].start - 1;
        SCOPED_TRACE(testing::Message()
                     << "text \"" << text << "\", window from " << windowFirst << ", limit "
                     << limit << ", at " << at << ", level " << static_cast<int>(level));
        BlockWalk blocks(level);
        Tokens taken;
        const std::uint64_t stands = blocks.Walk(
            text.data(), windowFirst, limit, at,
            [&](const char* chars, std::size_t size, BlockWalk::Shape shape) {
                ExpectShapeOf(chars, size, shape);
                taken.emplace_back(windowFirst + static_cast<std::uint64_t>(chars - text.data()),
                                   std::string(chars, size));
            });
        std::size_t next = first;
        for (const auto& [start, chars] : taken) {
            ASSERT_LT(next, all.size());
            EXPECT_EQ(start, windowFirst + all[next].start - 1);
            EXPECT_EQ(chars, all[next].chars);
            EXPECT_LE(start + std::max<std::size_t>(chars.size(), 1), limit);
            ++next;
        }
        // Past the last token taken: its characters and the one skipped after them, or its space.
        const auto past = [&](const test::LiteralToken& token) {
            return windowFirst + token.start - 1 +
                   (token.chars.empty() ? 1 : token.chars.size() + 1);
        };
        const std::uint64_t expected =
            next < all.size() ? windowFirst + all[next].start - 1 : past(all.back());
        EXPECT_EQ(stands, at < limit ? expected : at);
        // Where it stopped, the next token starts in the last full block below limit, or is
        // longer than a block, or does not close in the text.
        if (at < limit && next < all.size()) {
            const std::uint64_t offset = all[next].start - 1;
            const std::uint64_t blocksBelow = (limit - windowFirst) / BlockWalk::kBlock;
            const std::string& chars = all[next].chars;
            const bool closes =
                chars.empty() || (chars.back() == ' ' && chars.size() <= BlockWalk::kBlock + 1);
            const bool walkable = offset / BlockWalk::kBlock + 1 < blocksBelow && closes;
            EXPECT_FALSE(walkable) << "stopped before the token at " << stands;
        }
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace varneska
