#pragma once
// Val: the number a token stands for.
//
// Called by the range pass for every token and by the raster pass for every painted one.
// Spaces, tabs and line feeds are ignored wherever they stand. Then come an optional sign, decimal
// digits with at most one period (whatever the locale), and an optional exponent: E or D in either
// case, an optional sign and digits. Reading stops at the first character that does not fit, so a
// carriage return, a comma or a second period ends the number; a token without digits is 0.
// The result is correctly rounded; beyond the range of a double it is +-infinity, below it 0.
// Val reads the short numbers most tokens hold in place and hands every other token to
// NumberReader, which holds the whole grammar in a fixed amount of memory.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run/NumberGrammar.h"

namespace varneska {

double Val(std::string_view token) noexcept;

// The same for a token inside a text that goes on to readableEnd (at or after the token's end, in
// the same text; an empty token may point anywhere): Val may look at the characters
// after the token, never using them, and so reads the digits of a number a register at a time.
// The passes call it with their text's end.
double Val(std::string_view token, const char* readableEnd) noexcept;

// The value Val gives a whole token of digits and periods alone before its closing space, size
// characters with that space, digits of them before anything else, read in place: the range pass
// calls it for the tokens its block walk finds plain (BlockWalk::Shape) and whose values it keeps,
// where a call of Val would cost more than the reading. False, value untouched, for what it leaves
// to Val: no digit, a second period, more than eight digits on either side of the period, more
// than sixteen characters before the closing space (so eight on both sides, seventeen with the
// period, go to Val too), or less than a register's reach of text readable after the token's
// start.
inline bool PlainValue(const char* first, std::size_t size, int digits, const char* readableEnd,
                       double& value) noexcept {
#if defined(__SSE2__)
    // Up to eight digits, a period, up to eight, and the eight-byte loads of each.
    constexpr std::ptrdiff_t kReach = 32;
    const auto chars = static_cast<int>(size) - 1;  // before the closing space
    if (chars < 1 || chars > 16 || readableEnd - first < kReach) {
        return false;
    }
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    const unsigned inToken = (1u << chars) - 1;
    // After the digits, the period and digits to the end, or nothing.
    const int afterPeriod = digits + 1;
    const int fraction = chars > digits ? chars - afterPeriod : 0;
    if ((((DigitBits(block) & inToken) >> afterPeriod) != (inToken >> afterPeriod)) | (digits > 8) |
        (fraction > 8) | (digits + fraction == 0)) {
        return false;
    }
    const std::uint64_t mantissa = EightDigits(first, digits) * kWholePowersOfTen[fraction] +
                                   EightDigits(first + afterPeriod, fraction);
    return ExactValue(mantissa, digits + fraction, -fraction, false, value);
#else
    static_cast<void>(first);
    static_cast<void>(size);
    static_cast<void>(digits);
    static_cast<void>(readableEnd);
    static_cast<void>(value);
    return false;
#endif
}

}  // namespace varneska
