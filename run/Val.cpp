#include "run/Val.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "run/NumberGrammar.h"
#include "run/NumberReader.h"

namespace varneska {

namespace {

#if defined(__SSE2__)
// How many characters a token's number must have readable after its first digit for the digits
// to be read a register at a time: up to eight, a period, up to eight, and the eight-byte loads.
constexpr std::ptrdiff_t kWordReach = 32;
#endif

// The digits at p, a period and more digits, one at a time: mantissa and the counts as the
// register path gives them. Returns where the digits end.
const char* ReadDigits(const char* p, const char* end, std::uint64_t& mantissa,
                       std::ptrdiff_t& digitCount, std::ptrdiff_t& fractionDigits) noexcept {
    const char* const integer = p;
    while (p < end && IsDigit(*p)) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    digitCount = p - integer;
    if (p < end && *p == '.') {
        const char* const fraction = ++p;
        while (p < end && IsDigit(*p)) {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
        }
        fractionDigits = p - fraction;
        digitCount += fractionDigits;
    }
    return p;
}

// Every token the fast path below does not finish: the whole grammar, one character at a time.
double ReadWhole(std::string_view token) noexcept {
    NumberReader reader;
    reader.Take(token);
    return reader.Value();
}

}  // namespace

double Val(std::string_view token) noexcept {
    return Val(token, token.data() + token.size());
}

double Val(std::string_view token, [[maybe_unused]] const char* readableEnd) noexcept {
    // Most tokens are a short number and its closing space. The fast path reads those in place,
    // straight from the text, and finishes them where the grammar has nothing more to read and
    // the value is exact; every other token goes to NumberReader, which reads the whole grammar.
    if (token.empty()) {
        return 0.0;  // an empty token need not point into any text
    }
    const char* p = token.data();
    const char* const end = p + token.size();
    while (p < end && IsIgnoredInNumber(*p)) {
        ++p;
    }
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) {
        ++p;
    }
    // The digits as an integer, for the exact path below; only trusted while there are few.
    std::uint64_t mantissa = 0;
    std::ptrdiff_t digitCount = 0;
    std::ptrdiff_t fractionDigits = 0;
    bool digitsRead = false;
#if defined(__SSE2__)
    // Where the text goes on far enough, the digits before and after the period are found a
    // register at a time and read without a branch per digit: the lengths of the numbers in a
    // file vary from one to the next, and a loop per digit mispredicts its end at nearly every
    // one. Characters past the token are looked at, never used.
    if (readableEnd - p >= kWordReach) {
        const std::ptrdiff_t left = end - p;
        const unsigned inToken = left >= 16 ? 0xFFFFu : (1u << left) - 1;
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned digits = DigitBits(block) & inToken;
        const int whole = std::countr_one(digits);
        // A period or none, from the same register and without a branch: integers and decimals
        // alternate in a file, and a branch on the period mispredicts at every change. With no
        // period the bit at whole is clear, so no fraction digits are counted. (Most numbers
        // have no exponent, so it is read after this, not from the register.)
        const auto period = static_cast<int>(((CharBits(block, '.') & inToken) >> whole) & 1u);
        const int fraction = std::countr_one(digits >> (whole + period));
        // Each part within eight digits, and something other than a digit seen after them.
        if (whole <= 8 && fraction <= 8 && whole + fraction + 1 < 16) {
            mantissa = EightDigits(p, whole) * kWholePowersOfTen[fraction] +
                       EightDigits(p + whole + 1, fraction);
            digitCount = whole + fraction;
            fractionDigits = fraction;
            p += whole + period + fraction;
            digitsRead = true;
        }
    }
#endif
    if (!digitsRead) {
        p = ReadDigits(p, end, mantissa, digitCount, fractionDigits);
    }
    std::int64_t exponent = 0;
    bool exponentTaken = false;
    if (digitCount > 0 && p < end && IsExponentLetter(*p)) {
        // Taken here only with a digit right after the letter and its sign.
        const char* q = p + 1;
        // The exponent's sign changes from number to number: stepped over without a branch.
        const char sign = q < end ? *q : '\0';
        const bool negativeExponent = sign == '-';
        q += static_cast<int>(negativeExponent) | static_cast<int>(sign == '+');
        if (q < end && IsDigit(*q)) {
            for (; q < end && IsDigit(*q); ++q) {
                exponent = exponent < 100000 ? exponent * 10 + (*q - '0') : exponent;
            }
            const std::int64_t flip = -std::int64_t{negativeExponent};
            exponent = (exponent ^ flip) - flip;
            p = q;
            exponentTaken = true;
        }
    }
    // Where the walk stopped, the grammar may still read on: past an ignored character that is
    // not the closing space, or into an exponent whose digits come after an ignored character.
    // Any other character ends the number for the grammar too (a carriage return, a comma, a
    // second period, a sign after the digits).
    if (p < end &&
        (IsIgnoredInNumber(*p) ? p + 1 != end
                               : IsExponentLetter(*p) && digitCount > 0 && !exponentTaken)) {
        return ReadWhole(token);
    }
    if (digitCount == 0) {
        return 0.0;  // no digit: empty, a lone sign or period, a line feed
    }
    // docs/benchmarks.md compares the speed of the exact path with from_chars and fast_float.
    double value = 0.0;
    if (ExactValue(mantissa, digitCount, exponent - fractionDigits, negative, value)) {
        return value;
    }
    return ReadWhole(token);  // many digits, or far from 1: rounded from the kept digits
}

}  // namespace varneska
