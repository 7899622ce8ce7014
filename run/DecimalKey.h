#pragma once
// DecimalKey: a decimal number without a sign, exactly, as a pair that orders as the numbers do.
//
// ExtremesCheck holds the range pass's smallest and largest value so far as keys, and reads a
// token's key from its characters where the number is plain to see, to decide without reading the
// value that the token cannot be a new extreme. Rounding to a double never reverses an order, so a
// token whose decimal lies between two keys that round to the extremes rounds between them too.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varneska {

struct DecimalKey {
    // The number is 0.D1D2...D16 times ten to exponent, digits the sixteen digits D1 to D16 as an
    // integer with D1 not zero; zero has its own exponent, below every other number's.
    int exponent = kZeroExponent;
    std::uint64_t digits = 0;

    static constexpr int kDigits = 16;
    static constexpr std::uint64_t kFirstDigit = 1'000'000'000'000'000;  // 10^15
    // Far beyond the exponent of any number a key is read from or made for, and from each other.
    static constexpr int kZeroExponent = -100'000;
    static constexpr int kBelowAllExponent = -200'000;
    static constexpr int kAboveAllExponent = 200'000;

    auto operator<=>(const DecimalKey&) const = default;

    static constexpr DecimalKey Zero() noexcept { return {}; }
    // Below every number, zero too; above every number.
    static constexpr DecimalKey BelowAll() noexcept { return {kBelowAllExponent, 0}; }
    static constexpr DecimalKey AboveAll() noexcept { return {kAboveAllExponent, 0}; }

    // The key of a token as the range pass's walk gives it, where the number is plain: digits with
    // at most one period, no zero before another digit, and an exponent letter, a sign and one
    // to three digits, or none; the number ends at the token's end or at any character the
    // grammar stops at but a tab or a line feed, which would join what follows to it. Nothing for
    // every other token, for no digit at all and for more than sixteen significant digits.
    static std::optional<DecimalKey> Of(std::string_view token) noexcept;

    // A key whose number is at most value, and one whose number is at least it, a unit of the
    // sixteenth digit or two from it: BelowAll when no number without a sign is at most value,
    // AboveAll for infinity, which every number is below and none at least.
    static DecimalKey AtMost(double value) noexcept;
    static DecimalKey AtLeast(double value) noexcept;
};

}  // namespace varneska
