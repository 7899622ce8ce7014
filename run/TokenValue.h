#pragma once
// TokenValue: the value of a token the range pass's walks cut, whole or in parts.
//
// WalkValues and PartScan give it every cut but the whole tokens of the hot loop: a token in parts
// is read by a NumberReader as its parts come, a whole one by Val in place.

#include <string_view>

#include "run/NumberReader.h"
#include "run/TokenScanner.h"
#include "run/Val.h"

namespace varneska {

// A token's value, from its parts or whole; has one once the walk has cut its whole or last part.
class TokenValue {
public:
    using Cut = TokenScanner::Cut;

    bool Take(Cut cut, std::string_view chars, const TokenScanner& walk) noexcept {
        switch (cut) {
            case Cut::Whole:
                m_value = Val(chars, walk.WindowEnd());
                return true;
            case Cut::First:
                m_number = NumberReader{};
                m_number.Take(chars);
                return false;
            case Cut::Middle:
                m_number.Take(chars);
                return false;
            case Cut::Last:
                m_number.Take(chars);
                m_value = m_number.Value();
                return true;
            case Cut::NeedWindow:
            case Cut::End:
                break;
        }
        return false;
    }
    double Value() const noexcept { return m_value; }

private:
    NumberReader m_number;  // a token that comes in parts
    double m_value = 0.0;
};

}  // namespace varneska
