#include "run/DecimalKey.h"

#include <charconv>
#include <cmath>

#include "run/NumberGrammar.h"

namespace varneska {

namespace {

constexpr std::uint64_t kAllDigits = kWholePowersOfTen[DecimalKey::kDigits];
static_assert(DecimalKey::kFirstDigit == kWholePowersOfTen[DecimalKey::kDigits - 1]);

// A positive finite value as sixteen digits cut from the seventeen it rounds to, and the exponent
// of a key: value = 0.DDD... times ten to exponent, within a unit of the seventeenth digit.
DecimalKey Truncated(double value) noexcept {
    // d.dddddddddddddddde-XXX: seventeen significant digits, correctly rounded.
    char text[32];
    const auto printed =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16);
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int k = 2; k < 2 + DecimalKey::kDigits - 1; ++k) {
        digits = digits * 10 + static_cast<std::uint64_t>(text[k] - '0');
    }
    const char* e = text + 2 + DecimalKey::kDigits;  // past the seventeenth digit: the 'e'
    int exponent = 0;
    const char* from = e + 1;
    from += *from == '+' ? 1 : 0;
    std::from_chars(from, printed.ptr, exponent);
    return {exponent + 1, digits};
}

}  // namespace

std::optional<DecimalKey> DecimalKey::Of(std::string_view token) noexcept {
    const char* p = token.data();
    const char* const end = p + token.size();
    const char* const integer = p;
    while (p < end && IsDigit(*p)) {
        ++p;
    }
    const char* const integerEnd = p;
    if (integerEnd - integer >= 2 && *integer == '0') {
        return std::nullopt;  // a zero before another digit
    }
    const char* fraction = p;
    if (p < end && *p == '.') {
        fraction = ++p;
        while (p < end && IsDigit(*p)) {
            ++p;
        }
    }
    const char* const fractionEnd = p;
    if (integerEnd == integer && fractionEnd == fraction) {
        return std::nullopt;  // no digit
    }
    int exponent = 0;
    if (p < end && IsExponentLetter(*p)) {
        const char* q = p + 1;
        const bool negative = q < end && *q == '-';
        q += q < end && (*q == '-' || *q == '+') ? 1 : 0;
        const char* const digits = q;
        while (q < end && IsDigit(*q)) {
            if (q - digits == 3) {
                return std::nullopt;  // more than three exponent digits
            }
            exponent = exponent * 10 + (*q - '0');
            ++q;
        }
        if (q == digits) {
            return std::nullopt;  // the letter's digits may come after an ignored character
        }
        exponent = negative ? -exponent : exponent;
        p = q;
    }
    if (p < end) {
        // The character the number stops at: a space other than the token's last, a tab or a
        // line feed would join what follows.
        const char stop = *p;
        if (stop == ' ' ? p + 1 != end : IsIgnoredInNumber(stop)) {
            return std::nullopt;
        }
    }
    // The digits from the first that is not zero on, and where the period stands among them.
    std::uint64_t digits = 0;
    int significant = 0;
    int pointExponent = 0;
    for (const char* d = integer; d < integerEnd; ++d) {
        if (significant == 0 && *d == '0') {
            continue;  // the lone zero before a period
        }
        if (++significant > kDigits) {
            return std::nullopt;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(*d - '0');
        ++pointExponent;
    }
    for (const char* d = fraction; d < fractionEnd; ++d) {
        if (significant == 0 && *d == '0') {
            --pointExponent;  // each leading zero after the period makes the number ten times less
            continue;
        }
        if (++significant > kDigits) {
            return std::nullopt;
        }
        digits = digits * 10 + static_cast<std::uint64_t>(*d - '0');
    }
    if (significant == 0) {
        return Zero();
    }
    return DecimalKey{pointExponent + exponent, digits * kWholePowersOfTen[kDigits - significant]};
}

DecimalKey DecimalKey::AtMost(double value) noexcept {
    if (!(value >= 0.0)) {
        return BelowAll();
    }
    if (value == 0.0) {
        return Zero();
    }
    if (std::isinf(value)) {
        return AboveAll();
    }
    // The cut digits are at most the seventeen value rounds to, which are at most half a unit of
    // the seventeenth digit above value; one unit of the sixteenth below them is below value.
    DecimalKey key = Truncated(value);
    if (key.digits == kFirstDigit) {
        return {key.exponent - 1, kAllDigits - 1};
    }
    --key.digits;
    return key;
}

DecimalKey DecimalKey::AtLeast(double value) noexcept {
    if (!(value > 0.0)) {
        return Zero();
    }
    if (std::isinf(value)) {
        return AboveAll();
    }
    // The cut digits are at most nine units of the seventeenth digit below the seventeen value
    // rounds to, which are at most half a unit below value; one unit of the sixteenth above them
    // is above value.
    DecimalKey key = Truncated(value);
    if (++key.digits == kAllDigits) {
        return {key.exponent + 1, kFirstDigit};
    }
    return key;
}

}  // namespace varneska
