#pragma once
// ExtremesCheck: decides from a token's characters alone that its value cannot be a new smallest
// or largest, so that the range pass reads only the values that may change the scale.
//
// Each walk of the range pass keeps one beside its Extremes: it asks Within of every whole token,
// reads the value of those it is not sure of, and hands every value that moved the extremes to
// Take. Rounding to a double is monotone but not strict, so only "cannot pass" decides: a token
// whose decimal is at most the key of the largest value so far and at least the key of the
// smallest is within them, and its value, rounded, too. The keys are those of the extremes' own
// tokens where they were plain, otherwise the nearest sixteen digits inside the values.
//
// Within is sure only where the number is plain to see (DecimalKey::Of): a sign, an
// odd exponent, a tab or line feed inside the number, a zero before another digit, a token longer
// than the check's register or past the window's end go to the reader, as does a number of the
// same magnitude as an extreme is decided by its digits.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "run/DecimalKey.h"
#include "run/Extremes.h"
#include "run/NumberGrammar.h"

namespace varneska {

class ExtremesCheck {
public:
    // A check that is off finds no token within: every value is read.
    explicit ExtremesCheck(bool on = true) noexcept : m_on(on) {}

    // Whether the token, as the walk gives it, cannot move the extremes followed so far; the text
    // it lies in is readable up to readableEnd. Inline: it runs once per token of the range pass.
    inline bool Within(std::string_view token, const char* readableEnd) const noexcept;
    // The same, read one character at a time, with no look past the token.
    bool WithinPlain(std::string_view token) const noexcept;

    // Whether a whole token, size characters with its closing space, cannot move the extremes,
    // seen from masks of its characters (bit k for character k): digits, and others, neither a
    // digit, a period nor a space. Sure of digits and periods alone, and of those followed by an
    // exponent letter, a sign or none and one or two digits; false where not sure. Inline: the
    // range pass's walk on block masks asks it of nearly every token.
    inline bool ShapeWithin(const char* first, std::size_t size, std::uint64_t digits,
                            std::uint64_t others) const noexcept;

    // Whether a number at least zero, less than ten to the power of digits and, digits places up,
    // than its first digit plus one (first: its first character), cannot move the extremes. Never
    // for a check that is off.
    bool PlainWithin(int digits, char first) const noexcept {
        const auto firstDigit = static_cast<unsigned>(static_cast<unsigned char>(first)) - '0';
        return (digits <= m_plainDigits) |
               ((digits == m_plainDigits + 1) & (firstDigit < m_plainFirstBelow));
    }

    // Takes value into extremes, and follows them where it moved them. token: the characters the
    // value was read from, whole; empty for a token that came in parts.
    void Take(Extremes& extremes, double value, std::string_view token) noexcept {
        if (extremes.Moves(value)) {
            Follow(extremes, value, token);
        }
    }

private:
    void Follow(Extremes& extremes, double value, std::string_view token) noexcept;

    const bool m_on;
    // Every token within is at least m_atLeast and at most m_atMost: none before a value is read.
    DecimalKey m_atLeast = DecimalKey::AboveAll();
    DecimalKey m_atMost = DecimalKey::BelowAll();
    bool m_zeroWithin = false;
    // Only while zero is within and the largest is at least one: then a plain token of at most
    // m_plainDigits digits before its period is within, and one of a digit more whose first digit
    // is less than m_plainFirstBelow. None before.
    int m_plainDigits = -1;
    unsigned m_plainFirstBelow = 0;
};

inline bool ExtremesCheck::ShapeWithin(const char* first, std::size_t size, std::uint64_t digits,
                                       std::uint64_t others) const noexcept {
    const auto length = static_cast<int>(size) - 1;  // before the closing space
    const int whole = std::countr_one(digits);
    const int other = std::countr_zero(others);  // 64 where there is none
    // Most texts hold more numbers without an exponent than with one.
    if (other >= length) [[likely]] {
        return length >= 0 && PlainWithin(whole, first[0]);
    }
    // The first of the others an exponent letter, then a sign or none, and the exponent's digits
    // up to the closing space: one or two, else the reader's.
    const bool sign = (((others >> other) >> 1) & 1u) != 0;
    const int from = other + 1 + static_cast<int>(sign);
    const int count = length - from;
    if (count < 1 || count > 2) {
        return false;
    }
    const char letter = static_cast<char>(first[other] | 0x20);
    const char signChar = first[other + 1];
    const std::uint64_t wanted = count == 1 ? 1u : 3u;
    if (((letter != 'e') & (letter != 'd')) | (sign & (signChar != '-') & (signChar != '+')) |
        (((digits >> from) & wanted) != wanted)) {
        return false;
    }
    const int exponent =
        count == 1 ? first[from] - '0' : (first[from] - '0') * 10 + first[from + 1] - '0';
    // A negative exponent only makes the number smaller, so it counts as none. A number that ends
    // before the letter (at a second period) takes no exponent and is below ten to its digits:
    // within the bound whatever the exponent.
    const bool down = sign && signChar == '-';
    return PlainWithin(whole + (down ? 0 : exponent), first[0]);
}

inline bool ExtremesCheck::Within(std::string_view token, const char* readableEnd) const noexcept {
#if defined(__SSE2__)
    static_assert(std::endian::native == std::endian::little);
    constexpr std::size_t kRegister = 16;
    // Eight digits, a period and eight digits, read eight bytes at a time.
    constexpr std::ptrdiff_t kDigitsReach = 32;
    const char* const p = token.data();
    const std::size_t size = token.size();
    // One register holds the token whole, closing space and all; not an empty one, whose value
    // Val gives at once.
    if (size - 1 < kRegister && readableEnd - p >= static_cast<std::ptrdiff_t>(kRegister)) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned inToken = 0xFFFFu >> (kRegister - size);
        const unsigned digits = DigitBits(block) & inToken;
        const int whole = std::countr_one(digits);
        const auto period = static_cast<int>(((CharBits(block, '.') & inToken) >> whole) & 1u);
        const int fractionStart = whole + period;
        const int fraction = std::countr_one(digits >> fractionStart);
        // Whole numbers of one digit and of several, and fractions alone, come mixed in a text:
        // the tests are combined without a branch each, which would guess wrong.
        const bool leadingZero = p[0] == '0';
        if ((whole + fraction == 0) | ((whole >= 2) & leadingZero)) {
            return false;  // no digit, or a zero before another digit
        }
        const auto length = static_cast<int>(size);
        int at = fractionStart + fraction;  // where the digits end
        char stop = at < length ? p[at] : ' ';
        int exponent = 0;
        // E and D are one letter to every reader: one test, which a text of both does not guess.
        if (((stop | 0x20) == 'e') | ((stop | 0x20) == 'd')) {
            int from = at + 1;
            const char sign = from < length ? p[from] : ' ';
            from += sign == '-' || sign == '+' ? 1 : 0;
            const int count = std::countr_one(digits >> from);
            if (count == 0 || count > 3) {
                return false;
            }
            for (int k = from; k < from + count; ++k) {
                exponent = exponent * 10 + (p[k] - '0');
            }
            exponent = sign == '-' ? -exponent : exponent;
            at = from + count;
            stop = at < length ? p[at] : ' ';
        }
        // Only the token's last character can be a space; a tab or line feed joins what follows.
        if (stop == '\t' || stop == '\n') {
            return false;
        }
        // Ten to magnitude is the number's first digit's place, plus one.
        int magnitude = whole;
        int significant = whole + fraction;  // digits from the first that is not zero
        if (whole == 0 || leadingZero) {
            const int zeros = std::countr_one(CharBits(block, '0') >> fractionStart);
            if (zeros >= fraction) {
                return m_zeroWithin;
            }
            magnitude = -zeros;
            significant = fraction - zeros;
        }
        magnitude += exponent;
        if (magnitude > m_atLeast.exponent && magnitude < m_atMost.exponent) {
            return true;
        }
        if (magnitude < m_atLeast.exponent || magnitude > m_atMost.exponent) {
            return false;
        }
        // As far as an extreme in magnitude: its digits decide, read as Val reads them.
        if (whole <= 8 && fraction <= 8 && readableEnd - p >= kDigitsReach) {
            const std::uint64_t digitsRead = EightDigits(p, whole) * kWholePowersOfTen[fraction] +
                                             EightDigits(p + fractionStart, fraction);
            const DecimalKey key{magnitude,
                                 digitsRead * kWholePowersOfTen[DecimalKey::kDigits - significant]};
            return key >= m_atLeast && key <= m_atMost;
        }
    }
#endif
    return WithinPlain(token);
}

}  // namespace varneska
