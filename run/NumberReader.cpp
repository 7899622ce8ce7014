#include "run/NumberReader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "run/NumberGrammar.h"

namespace varneska {

namespace {

// Far beyond any exponent a double reaches, and far below what overflows the sums of them.
constexpr std::int64_t kSaturated = std::int64_t{1} << 50;

}  // namespace

void NumberReader::TakeDigit(char digit) noexcept {
    m_anyDigit = true;
    if (m_significant == 0 && digit == '0') {
        // A leading zero: before the period it says nothing, after it the number is ten times
        // smaller.
        if (m_period) {
            m_pointExponent = std::max(m_pointExponent - 1, -kSaturated);
        }
        return;
    }
    if (m_significant < 19) {
        m_mantissa = m_mantissa * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (m_kept < kKept) {
        m_digits[m_kept++] = digit;
    } else if (digit != '0') {
        m_nonZeroBeyond = true;
    }
    m_significant = std::min<std::uint64_t>(m_significant + 1, kSaturated);
    if (!m_period) {
        m_pointExponent = std::min(m_pointExponent + 1, kSaturated);
    }
}

void NumberReader::Take(std::string_view chars) noexcept {
    for (const char c : chars) {
        if (m_state == State::Over) {
            return;  // the rest of the token is not read
        }
        if (IsIgnoredInNumber(c)) {
            continue;
        }
        switch (m_state) {
            case State::Sign:
                m_state = State::Mantissa;
                if (c == '+' || c == '-') {
                    m_negative = c == '-';
                    continue;
                }
                [[fallthrough]];
            case State::Mantissa:
                if (IsDigit(c)) {
                    TakeDigit(c);
                    continue;
                }
                if (c == '.' && !m_period) {
                    m_period = true;
                    continue;
                }
                if (IsExponentLetter(c) && m_anyDigit) {
                    m_state = State::ExponentStart;
                    continue;
                }
                break;
            case State::ExponentStart:
                if (c == '+' || c == '-') {
                    m_exponentNegative = c == '-';
                    m_state = State::ExponentSign;
                    continue;
                }
                [[fallthrough]];
            case State::ExponentSign:
            case State::ExponentDigits:
                if (IsDigit(c)) {
                    m_exponent = std::min(m_exponent * 10 + (c - '0'), kSaturated);
                    m_exponentTaken = true;
                    m_state = State::ExponentDigits;
                    continue;
                }
                break;
            case State::Over:
                break;
        }
        m_state = State::Over;  // the first character that does not fit ends the number
    }
}

double NumberReader::Value() const noexcept {
    if (!m_anyDigit) {
        return 0.0;  // empty, a lone sign or period, a line feed
    }
    const double zero = m_negative ? -0.0 : 0.0;
    if (m_significant == 0) {
        return zero;  // only zeros, whatever the exponent
    }
    const std::int64_t exponent =
        m_exponentTaken ? (m_exponentNegative ? -m_exponent : m_exponent) : 0;
    // The number is DDD... times ten to scale.
    const std::int64_t scale =
        m_pointExponent + exponent - static_cast<std::int64_t>(m_significant);
    double value = 0.0;
    if (ExactValue(m_mantissa, static_cast<std::int64_t>(m_significant), scale, m_negative,
                   value)) {
        return value;
    }
    // Otherwise from_chars rounds the kept digits, with a last digit 1 standing for any digit
    // beyond them that is not zero: no decimal halfway between two doubles has more digits than
    // are kept, so the number and its stand-in round alike.
    std::size_t digits = m_kept;
    while (!m_nonZeroBeyond && digits > 1 && m_digits[digits - 1] == '0') {
        --digits;  // trailing zeros change nothing but the length from_chars reads
    }
    char number[kKept + 32];
    std::copy(m_digits, m_digits + digits, number);
    std::size_t size = digits;
    if (m_nonZeroBeyond) {
        number[size++] = '1';
    }
    const std::int64_t leading = m_pointExponent + exponent;  // of the first digit, plus one
    const std::int64_t shift = std::clamp<std::int64_t>(leading - static_cast<std::int64_t>(size),
                                                        -(kSaturated / 2), kSaturated / 2);
    number[size++] = 'e';
    const auto printed = std::to_chars(number + size, number + sizeof number, shift);
    const auto read = std::from_chars(number, printed.ptr, value, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        // from_chars says only that the number is beyond a double; where its first digit stands
        // tells which way.
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return m_negative ? -value : value;
}

}  // namespace varneska
