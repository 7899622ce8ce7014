#include "run/ExtremesCheck.h"

#include <algorithm>
#include <optional>

namespace varneska {

bool ExtremesCheck::WithinPlain(std::string_view token) const noexcept {
    if (!m_on) {
        return false;
    }
    const std::optional<DecimalKey> key = DecimalKey::Of(token);
    return key && *key >= m_atLeast && *key <= m_atMost;
}

void ExtremesCheck::Follow(Extremes& extremes, double value, std::string_view token) noexcept {
    const bool lower = value < extremes.minimum;
    const bool higher = value > extremes.maximum;
    extremes.Take(value);
    if (!m_on) {
        return;
    }
    // The token's own decimal rounds to the value: whatever is at most it rounds to at most the
    // value. A token the check cannot read, or one in parts, gives the nearest key inside it.
    const std::optional<DecimalKey> key = token.empty() ? std::nullopt : DecimalKey::Of(token);
    if (lower) {
        m_atLeast = key ? *key : DecimalKey::AtLeast(value);
    }
    if (higher) {
        m_atMost = key ? *key : DecimalKey::AtMost(value);
    }
    m_zeroWithin = DecimalKey::Zero() >= m_atLeast && DecimalKey::Zero() <= m_atMost;
    // A number of n digits before its period is less than 10^n, and one whose first digit is f
    // less than (f + 1) * 10^(n - 1); the largest key is 0.D1D2... * 10^exponent, at least
    // D1 * 10^(exponent - 1). Zero within puts every number without a sign above the smallest.
    const bool plain = m_zeroWithin && m_atMost.exponent >= 1;
    m_plainDigits = plain ? std::min(m_atMost.exponent, DecimalKey::kAboveAllExponent) - 1 : -1;
    m_plainFirstBelow =
        plain ? static_cast<unsigned>(m_atMost.digits / DecimalKey::kFirstDigit) : 0u;
}

}  // namespace varneska
