#pragma once
// WalkValues: what a walk of the range pass has found so far: its extremes, the check that follows
// them, the last progress value, and the values it keeps for the raster pass.
//
// The walk in order on the calling thread gives it every cut; a worker's PartScan keeps the same
// in registers in its hot loop and gives it the cuts at the edges of its windows.

#include <cstdint>
#include <string_view>

#include "run/Extremes.h"
#include "run/ExtremesCheck.h"
#include "run/KeptValues.h"
#include "run/TokenScanner.h"
#include "run/TokenValue.h"

namespace varneska {

// The values of a walk's tokens, whole or in parts, and its last progress value.
class WalkValues {
public:
    using Cut = TokenScanner::Cut;

    explicit WalkValues(bool checked) noexcept : check(checked) {}

    // Takes what the walk cut, other than NeedWindow and End.
    void Take(Cut cut, std::string_view chars, const TokenScanner& walk) {
        if (!chars.empty()) {
            lastTaken = walk.CharsStart() + chars.size();
        }
        if (cut == Cut::Whole && (kept.next == kept.end || !kept.painted) &&
            check.Within(chars, walk.WindowEnd())) {
            kept.Pass();  // neither painted nor able to move the extremes: not read
            return;
        }
        if (m_token.Take(cut, chars, walk)) {
            check.Take(extremes, m_token.Value(), cut == Cut::Whole ? chars : std::string_view{});
            kept.Keep(m_token.Value());
        }
    }

    Extremes extremes;
    ExtremesCheck check;
    std::uint64_t lastTaken = 0;  // 0 until the walk takes a character
    KeptValues kept;              // no room until the walk is the raster pass's too

private:
    TokenValue m_token;
};

}  // namespace varneska
