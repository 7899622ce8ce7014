#pragma once
// NumberGrammar: the characters of a number, as every reader of one in the run sees them.
//
// Val reads the short numbers in place, NumberReader reads any number a part at a time, and the
// range pass's ExtremesCheck reads enough of a plain number to know it cannot be a new extreme:
// each takes its characters, its powers of ten and its exact path from here, so that the three
// cannot come to read one token differently.
//
// Spaces, tabs and line feeds are ignored wherever they stand. Then come an optional sign, decimal
// digits with at most one period (whatever the locale), and an optional exponent: E or D in either
// case, an optional sign and digits. The first character that does not fit ends the number.

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varneska {

// The characters a number ignores wherever they stand in a token.
constexpr bool IsIgnoredInNumber(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n';
}

constexpr bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

constexpr bool IsExponentLetter(char c) noexcept {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

static_assert(IsIgnoredInNumber(' ') && IsIgnoredInNumber('\t') && IsIgnoredInNumber('\n'));
static_assert(!IsIgnoredInNumber('\r') && !IsIgnoredInNumber(',') && !IsIgnoredInNumber('\0'));
static_assert(IsDigit('0') && IsDigit('9') && !IsDigit('/') && !IsDigit(':'));
static_assert(IsExponentLetter('D') && IsExponentLetter('e') && !IsExponentLetter('F'));

static_assert(FLT_EVAL_METHOD == 0, "the exact path needs plain double arithmetic");

// Every power of ten a double holds exactly.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The exact path: an integer below 2^53 and a power of ten up to 10^22 are both doubles, so one
// multiplication or division rounds correctly. True, with value set, for a number significant
// digits long (first to last that is not a leading zero) that is mantissa times ten to scale.
inline bool ExactValue(std::uint64_t mantissa, std::int64_t significant, std::int64_t scale,
                       bool negative, double& value) noexcept {
    if (significant > 19 || mantissa > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) {
        return false;
    }
    // An integer is divided by 10^0, exactly, with the decimals: then only an exponent that
    // outweighs the fraction's digits multiplies, and the branch mispredicts less often.
    value = static_cast<double>(mantissa);
    value = scale > 0 ? value * kPowersOfTen[scale] : value / kPowersOfTen[-scale];
    value = negative ? -value : value;
    return true;
}

// Every power of ten a 64-bit integer holds.
inline constexpr std::uint64_t kWholePowersOfTen[] = {1u,
                                                      10u,
                                                      100u,
                                                      1000u,
                                                      10000u,
                                                      100000u,
                                                      1000000u,
                                                      10000000u,
                                                      100000000u,
                                                      1000000000u,
                                                      10000000000u,
                                                      100000000000u,
                                                      1000000000000u,
                                                      10000000000000u,
                                                      100000000000000u,
                                                      1000000000000000u,
                                                      10000000000000000u,
                                                      100000000000000000u,
                                                      1000000000000000000u,
                                                      10000000000000000000u};

#if defined(__SSE2__)
// Every processor with SSE2 is little-endian, as the reading of digits by the word below needs.
static_assert(std::endian::native == std::endian::little);

// The count digits at p (0 to 8), all decimal digits, as an integer, without a branch per digit:
// the eight bytes at p are read, those after the digits shifted out, and the digits combined in
// pairs, then fours, then eight (the first digit is the lowest byte on a little-endian machine).
inline std::uint64_t EightDigits(const char* p, int count) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Digits are at least '0', so no borrow reaches them from a later byte.
    word -= 0x3030303030303030u;
    // Leading zero digits in place of the first bytes; in two halves, so that no digit at all (a
    // shift by 64, which C++ leaves undefined) needs no branch of its own.
    const int half = 4 * (8 - count);
    word = (word << half) << half;
    word = word * 10 + (word >> 8);
    word = (((word & 0x000000FF000000FFu) * (100 + (std::uint64_t{1000000} << 32))) +
            (((word >> 16) & 0x000000FF000000FFu) * (1 + (std::uint64_t{10000} << 32)))) >>
           32;
    return word;
}

// One bit per character of the sixteen in block, lowest first: set for a decimal digit.
inline unsigned DigitBits(__m128i block) noexcept {
    const __m128i values = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    // A digit is 0 to 9 once '0' is taken away, as an unsigned byte.
    const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    return static_cast<unsigned>(_mm_movemask_epi8(small));
}

// The same for one character c.
inline unsigned CharBits(__m128i block, char c) noexcept {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

}  // namespace varneska
