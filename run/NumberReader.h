#pragma once
// NumberReader: the number a token stands for, read from the token's characters as they come, in
// as many parts as the token comes in.
//
// It is Val's whole grammar: Val hands it every token its fast path does not finish, and the
// passes hand it a token that runs past the end of the piece of text they have read, part by
// part. Spaces, tabs and line feeds are ignored wherever they stand. Then come an optional sign,
// decimal digits with at most one period, and an optional exponent: E or D in either case, an
// optional sign and digits. Reading stops at the first character that does not fit; a token
// without digits is 0. The value is correctly rounded; beyond the range of a double it is
// +-infinity, below it 0.
//
// Its memory is fixed, however long the token: a double is decided by the first 768 significant
// digits of a decimal and by whether any digit after them is not zero, so it keeps the first
// kKept digits and that one bit, and counts the rest.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varneska {

class NumberReader {
public:
    // The next characters of the token.
    void Take(std::string_view chars) noexcept;
    // The value of the characters taken so far.
    double Value() const noexcept;

    static constexpr std::size_t kKept = 800;

private:
    enum class State : unsigned char {
        Sign,            // before the number: a sign may come
        Mantissa,        // digits and one period
        ExponentStart,   // just after the exponent's letter: a sign may come
        ExponentSign,    // after the exponent's sign: a digit must come
        ExponentDigits,  // digits of the exponent
        Over,            // a character that does not fit has ended the number
    };

    void TakeDigit(char digit) noexcept;

    State m_state = State::Sign;
    bool m_negative = false;
    bool m_period = false;
    bool m_anyDigit = false;       // a digit of the mantissa has come, zero or not
    bool m_nonZeroBeyond = false;  // a digit after the kept ones is not zero
    bool m_exponentNegative = false;
    bool m_exponentTaken = false;  // the exponent has a digit, so it counts
    std::size_t m_kept = 0;
    // Significant digits: from the first that is not zero on. Counts saturate far beyond any
    // exponent a double can reach.
    std::uint64_t m_significant = 0;
    // The first 19 significant digits as an integer: exact for the common numbers.
    std::uint64_t m_mantissa = 0;
    // The number is 0.DDD... times ten to this, DDD... its significant digits.
    std::int64_t m_pointExponent = 0;
    std::int64_t m_exponent = 0;
    char m_digits[kKept] = {};
};

}  // namespace varneska
