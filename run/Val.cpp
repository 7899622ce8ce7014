#include "run/Val.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varneska {

namespace {

// The cleaned number: what from_chars reads. Ordinary numbers fit the fixed buffer; only a
// pathological token (hundreds of digits) moves to the heap.
class CleanNumber {
public:
    void Push(char c) {
        if (m_size < kInline) {
            m_inline[m_size] = c;
        } else {
            if (m_size == kInline) {
                m_spill.assign(m_inline, kInline);
            }
            m_spill.push_back(c);
        }
        ++m_size;
    }
    std::size_t Size() const noexcept { return m_size; }
    const char* Data() const noexcept { return m_size <= kInline ? m_inline : m_spill.data(); }

private:
    static constexpr std::size_t kInline = 256;
    char m_inline[kInline];
    std::size_t m_size = 0;
    std::string m_spill;
};

static_assert(FLT_EVAL_METHOD == 0, "the exact path needs plain double arithmetic");

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if defined(__SSE2__)
// Every processor with SSE2 is little-endian, as the reading of digits by the word below needs.
static_assert(std::endian::native == std::endian::little);

// How many characters a token's number must have readable after its first digit for the digits
// to be read a register at a time: up to eight, a period, up to eight, and the eight-byte loads.
constexpr std::ptrdiff_t kWordReach = 32;

constexpr std::uint64_t kWholePowersOfTen[] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};

// One bit per character of the sixteen in block, lowest first: set for a decimal digit.
inline unsigned DigitBits(__m128i block) noexcept {
    const __m128i values = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    // A digit is 0 to 9 once '0' is taken away, as an unsigned byte.
    const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    return static_cast<unsigned>(_mm_movemask_epi8(small));
}

// The same for a period.
inline unsigned PeriodBits(__m128i block) noexcept {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('.'))));
}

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
#endif

constexpr bool IsExponentLetter(char c) noexcept {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

static_assert(IsExponentLetter('D') && IsExponentLetter('e') && !IsExponentLetter('F'));

// Characters that can go on a number in some state of the cleaned walk.
constexpr bool IsNumberCharacter(char c) noexcept {
    return IsDigit(c) || c == '.' || c == '+' || c == '-' || IsExponentLetter(c);
}

static_assert(IsNumberCharacter('d') && IsNumberCharacter('+') && !IsNumberCharacter('\r'));

// from_chars leaves its output alone when the value is beyond a double either way, and says only
// "out of range". The decimal exponent of the leading digit tells which way: for an out-of-range
// value it is far above or far below 0.
double OutOfRange(const char* first, const char* last) noexcept {
    bool negative = false;
    if (first < last && *first == '-') {
        negative = true;
        ++first;
    }
    std::int64_t magnitude = 0;
    bool seenPeriod = false;
    bool seenNonZero = false;
    for (; first < last && (IsDigit(*first) || *first == '.'); ++first) {
        if (*first == '.') {
            seenPeriod = true;
        } else if (seenNonZero) {
            magnitude += seenPeriod ? 0 : 1;
        } else if (*first != '0') {
            seenNonZero = true;
        } else if (seenPeriod) {
            --magnitude;
        }
    }
    if (first < last) {  // the exponent: a letter, an optional sign, digits
        ++first;
        bool negativeExponent = false;
        if (*first == '-' || *first == '+') {
            negativeExponent = *first == '-';
            ++first;
        }
        std::int64_t exponent = 0;
        constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
        for (; first < last; ++first) {
            exponent = exponent < kSaturated ? exponent * 10 + (*first - '0') : kSaturated;
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    const double value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

double Convert(const char* first, const char* last) noexcept {
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        return OutOfRange(first, last);
    }
    return value;
}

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

// The whole walk with cleaning: for tokens with ignored characters inside the number, a plus
// sign or a D exponent.
double ValCleaned(std::string_view token) noexcept {
    enum class State { Sign, Mantissa, ExponentStart, ExponentSign, ExponentDigits };
    State state = State::Sign;
    CleanNumber number;
    std::size_t accepted = 0;  // length of the longest complete number read so far
    bool periodSeen = false;

    for (const char c : token) {
        if (IsIgnoredInNumber(c)) {
            continue;
        }
        switch (state) {
            case State::Sign:
                state = State::Mantissa;
                if (c == '+') {
                    continue;  // from_chars takes no plus sign
                }
                if (c == '-') {
                    number.Push(c);
                    continue;
                }
                [[fallthrough]];
            case State::Mantissa:
                if (IsDigit(c)) {
                    number.Push(c);
                    accepted = number.Size();
                    continue;
                }
                if (c == '.' && !periodSeen) {
                    periodSeen = true;
                    number.Push(c);
                    continue;
                }
                if (IsExponentLetter(c) && accepted > 0) {
                    number.Push('e');
                    state = State::ExponentStart;
                    continue;
                }
                break;
            case State::ExponentStart:
                if (c == '+' || c == '-') {
                    number.Push(c);
                    state = State::ExponentSign;
                    continue;
                }
                [[fallthrough]];
            case State::ExponentSign:
            case State::ExponentDigits:
                if (IsDigit(c)) {
                    number.Push(c);
                    accepted = number.Size();
                    state = State::ExponentDigits;
                    continue;
                }
                break;
        }
        break;  // the first character that does not fit ends the number
    }

    if (accepted == 0) {
        return 0.0;  // no digit: empty, a lone sign or period, a line feed
    }
    return Convert(number.Data(), number.Data() + accepted);
}

}  // namespace

double Val(std::string_view token) noexcept {
    return Val(token, token.data() + token.size());
}

double Val(std::string_view token, [[maybe_unused]] const char* readableEnd) noexcept {
    // Most tokens are a number and its closing space: read those in place, straight from the
    // text, in one walk. Where the walk stops, the number must end for the cleaned walk too, or
    // the token goes the long way.
    if (token.empty()) {
        return 0.0;  // an empty token need not point into any text
    }
    const char* p = token.data();
    const char* const end = p + token.size();
    while (p < end && IsIgnoredInNumber(*p)) {
        ++p;
    }
    const char* const first = p;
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
        // alternate in a file. With no period the bit at whole is clear, so no fraction digits
        // are counted. (A branch on the period made the varied kind 35 % slower, and looking at
        // p[whole] the decimals 5 %; reading the exponent from the register too made every kind
        // slower, the decimals 11 -> 16 ns a token: most numbers have none, and pay for it.)
        const auto period = static_cast<int>(((PeriodBits(block) & inToken) >> whole) & 1u);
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
    bool letterD = false;
    if (digitCount > 0 && p < end && IsExponentLetter(*p)) {
        // Taken only with a digit after the letter and its sign; otherwise the letter ends the
        // number here, and the check below sends the token the long way.
        const char* q = p + 1;
        // The exponent's sign changes from number to number: stepped over without a branch.
        const char sign = q < end ? *q : '\0';
        const bool negativeExponent = sign == '-';
        q += static_cast<int>(negativeExponent) | static_cast<int>(sign == '+');
        if (q < end && IsDigit(*q)) {
            letterD = *p == 'D' || *p == 'd';
            for (; q < end && IsDigit(*q); ++q) {
                exponent = exponent < 100000 ? exponent * 10 + (*q - '0') : exponent;
            }
            const std::int64_t flip = -std::int64_t{negativeExponent};
            exponent = (exponent ^ flip) - flip;
            p = q;
        }
    }
    // The cleaned walk reads on past an ignored character, so one may only stand at the very
    // end (the closing space); and a character that could belong to a number means the walk
    // stopped short of what the cleaned walk would read.
    if (p < end && (IsIgnoredInNumber(*p) ? p + 1 != end : IsNumberCharacter(*p))) {
        return ValCleaned(token);
    }
    if (digitCount == 0) {
        return 0.0;  // no digit: empty, a lone sign or period, a line feed
    }
    // Exact path: an integer below 2^53 and a power of ten up to 10^22 are both doubles, so one
    // multiplication or division rounds correctly, as from_chars would. It is faster than
    // GCC 12's from_chars, which has a similar path of its own: whole runs of 100 MB files took
    // 0.31 s instead of 0.45 s (fields of decimals) and 0.42 s instead of 0.65 s (mixed fields)
    // with the counting host inlined (varneska_bench_run).
    // It is faster than fast_float 3.9 (Debian's libfast-float-dev) as the engine for a token
    // that needs no cleaning, too. varneska_bench_val on the generator's 100 MB files, best of 9,
    // ns a token, with the digits read by the register above / one at a time / fast_float:
    // decimals 11.0 / 10.4 / 10.7, mixed fields 21.2 / 20.9 / 26.9, the varied kind 12.7 / 21.2 /
    // 22.1 (Intel Xeon VM, 2 cores, GCC 12.2, 2026-12-12). fast_float wins only on the regular
    // decimals, by less than the machine drifts, and loses on the rest, so it is not used.
    const std::int64_t scale = exponent - fractionDigits;
    if (digitCount <= 19 && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        // An integer is divided by 10^0, exactly, with the decimals: then only an exponent that
        // outweighs the fraction's digits multiplies, and the branch mispredicts less often.
        double value = static_cast<double>(mantissa);
        value = scale > 0 ? value * kPowersOfTen[scale] : value / kPowersOfTen[-scale];
        return negative ? -value : value;
    }
    if (letterD || *first == '+') {
        return ValCleaned(token);  // from_chars reads neither a D nor a plus sign
    }
    return Convert(first, p);
}

}  // namespace varneska
