#include "run/PartScan.h"

#include <algorithm>
#include <array>
#include <limits>

#include "run/Val.h"

namespace varneska {

using Cut = TokenScanner::Cut;

namespace {

// A token a block walk found with more than digits and periods in it (an exponent, mostly), held
// to be judged when the walk returns, while its window is still the same: where in the window,
// and the masks of its first 32 characters, all a token with an exponent needs. Sixteen bytes, a
// store for every token.
struct Waiting {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
    std::uint32_t digits = 0;
    std::uint32_t others = 0;
};

}  // namespace

void PartScan::Run(bool followRasterWalk, KeptValues kept) {
    if (m_part.begin == 1) {
        // The open has read the head: no part starts before it.
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_text.Head().size(), m_part.end - 1));
        SetWindow(m_text.Head().substr(0, size), 1);
    } else if (!Load(m_part.begin)) {
        return;
    }
    if (followRasterWalk && !FollowRasterWalk(kept)) {
        return;
    }
    const bool keeps = m_walksJoined && kept.next != nullptr;
    if (keeps) {
        m_values.kept = kept;  // the walks are one from here on
    }
    Walk();
    if (keeps) {
        kept = m_values.kept;
    }
    m_keptUpTo = kept.next;
    m_part.extremes = m_values.extremes;
    m_part.lastTaken = m_values.lastTaken;
    Publish();
}

void PartScan::Walk() {
    Extremes extremes = m_values.extremes;
    ExtremesCheck& check = m_values.check;
    std::uint64_t lastTaken = m_values.lastTaken;
    KeptValues kept = m_values.kept;
    const auto save = [&] {
        m_values.extremes = extremes;
        m_values.lastTaken = lastTaken;
        m_values.kept = kept;
    };
    // A whole token: its value read and kept where the picture paints it, else read only where
    // it may move the extremes.
    const auto take = [&](std::string_view token, const char* readableEnd) {
        if (kept.painted && kept.next != kept.end) {
            const double value = Val(token, readableEnd);
            check.Take(extremes, value, token);
            kept.Keep(value);
            return;
        }
        if (!check.Within(token, readableEnd)) {
            check.Take(extremes, Val(token, readableEnd), token);
        }
        kept.Pass();
    };
    std::string_view chars;
    for (;;) {
        // The whole tokens of the window's full blocks, on their masks; the scanner goes on from
        // where they end.
        if (m_rangeWalk.BetweenTokens()) {
            const char* const readableEnd = m_rangeWalk.WindowEnd();
            const char* const window = m_window.data();
            const std::uint64_t windowFirst = m_windowFirst;
            const std::uint64_t limit =
                std::min<std::uint64_t>(windowFirst + m_window.size(), m_text.Length());
            const std::uint64_t at = m_rangeWalk.Position();
            if (kept.next == kept.end) {
                // No value is kept any more: most tokens are seen to be within from the masks,
                // and the rest read only where the check is not sure of them either.
                const auto judge = [&](const char* first, std::size_t size,
                                       BlockWalk::Shape shape) {
                    if (size != 0 && check.ShapeWithin(first, size, shape.digits, shape.others)) {
                        return;
                    }
                    const std::string_view token(first, size);
                    if (!check.Within(token, readableEnd)) {
                        check.Take(extremes, Val(token, readableEnd), token);
                    }
                };
                if (WaitForOthers()) {
                    std::uint64_t tokens = 0;
                    std::uint64_t waited = 0;
                    std::array<Waiting, BlockWalk::kBlock> waitingTokens;
                    std::size_t waiting = 0;
                    const auto judgeWaiting = [&] {
                        for (std::size_t k = 0; k < waiting; ++k) {
                            const Waiting& token = waitingTokens[k];
                            // Past 32 characters the masks held say nothing: the characters do.
                            const std::uint64_t unknown = token.size > 32 ? ~std::uint64_t{0} : 0;
                            judge(window + token.at, token.size,
                                  {token.digits & ~unknown, token.others | unknown});
                        }
                        waited += waiting;
                        waiting = 0;
                    };
                    // A token judged as it comes whose value may move the extremes is taken
                    // after those waiting before it: of equal values the first is kept, and a
                    // -0 waiting before a plain 0 would otherwise lose to it.
                    const auto judgeNow = [&](const char* first, std::size_t size,
                                              BlockWalk::Shape shape) {
                        if (size != 0 &&
                            check.ShapeWithin(first, size, shape.digits, shape.others)) {
                            return;
                        }
                        const std::string_view token(first, size);
                        if (!check.Within(token, readableEnd)) {
                            judgeWaiting();
                            check.Take(extremes, Val(token, readableEnd), token);
                        }
                    };
                    // Tokens of digits and periods alone are judged as they come, and the
                    // others wait for the end of the walk or of a blockful of them, without a
                    // branch between the two kinds that would guess wrong as often as not. The
                    // values are still taken in the text's order (judgeNow).
                    m_rangeWalk.MoveTo(m_blocks.Walk(
                        window, windowFirst, limit, at,
                        [&](const char* first, std::size_t size, BlockWalk::Shape shape) {
                            if (size == 0) [[unlikely]] {
                                judgeNow(first, size, shape);
                                return;
                            }
                            ++tokens;
                            lastTaken =
                                windowFirst + static_cast<std::uint64_t>(first - window) + size;
                            const bool plain = shape.Plain(size);
                            waitingTokens[waiting] = {static_cast<std::uint32_t>(first - window),
                                                      static_cast<std::uint32_t>(size),
                                                      static_cast<std::uint32_t>(shape.digits),
                                                      static_cast<std::uint32_t>(shape.others)};
                            waiting += static_cast<std::size_t>(!plain);
                            if (!(static_cast<int>(!plain) |
                                  static_cast<int>(check.PlainWithin(shape.Digits(), first[0])))) {
                                judgeNow(first, size, shape);
                            }
                            if (waiting == waitingTokens.size()) [[unlikely]] {
                                judgeWaiting();
                            }
                        }));
                    judgeWaiting();
                    if (tokens >= BlockWalk::kBlock) {
                        // A few tokens between two the scanner took say nothing of the text.
                        m_othersMixedIn = waited * kMixedIn >= tokens;
                    }
                } else {
                    m_rangeWalk.MoveTo(m_blocks.Walk(
                        window, windowFirst, limit, at,
                        [&](const char* first, std::size_t size, BlockWalk::Shape shape) {
                            // The judging written out again: called through judge, this walk
                            // compiles to slower code.
                            if (size != 0) {
                                lastTaken =
                                    windowFirst + static_cast<std::uint64_t>(first - window) + size;
                                if (check.ShapeWithin(first, size, shape.digits, shape.others)) {
                                    return;
                                }
                            }
                            const std::string_view token(first, size);
                            if (!check.Within(token, readableEnd)) {
                                check.Take(extremes, Val(token, readableEnd), token);
                            }
                        }));
                }
            } else {
                m_rangeWalk.MoveTo(m_blocks.Walk(
                    window, windowFirst, limit, at,
                    [&](const char* first, std::size_t size, BlockWalk::Shape shape) {
                        if (size != 0) {
                            lastTaken =
                                windowFirst + static_cast<std::uint64_t>(first - window) + size;
                        }
                        // A token of digits and periods alone is read in place where it is
                        // kept; where it is not, most are seen to be within from the masks.
                        if (kept.painted && kept.next != kept.end) {
                            double value = 0.0;
                            if (shape.Plain(size) &&
                                PlainValue(first, size, shape.Digits(), readableEnd, value)) {
                                check.Take(extremes, value, std::string_view(first, size));
                                kept.Keep(value);
                                return;
                            }
                        } else if (size != 0 &&
                                   check.ShapeWithin(first, size, shape.digits, shape.others)) {
                            kept.Pass();
                            return;
                        }
                        take(std::string_view(first, size), readableEnd);
                    }));
            }
        }
        const Cut cut = m_rangeWalk.Next(chars);
        if (cut == Cut::Whole) [[likely]] {
            lastTaken = chars.empty() ? lastTaken : m_rangeWalk.CharsStart() + chars.size();
            take(chars, m_rangeWalk.WindowEnd());
            continue;
        }
        save();
        if (cut == Cut::End) {
            m_wentToTheEnd = true;
            return;
        }
        if (cut == Cut::NeedWindow && !Load(m_rangeWalk.Position())) {
            return;
        }
        m_values.Take(cut, chars, m_rangeWalk);
        extremes = m_values.extremes;
        lastTaken = m_values.lastTaken;
        kept = m_values.kept;
    }
}

bool PartScan::WaitForOthers() noexcept {
    // Held within 32 bits, as a window of the run's pieces always is.
    if (m_window.size() > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    if (m_othersMixedIn) {
        return true;
    }
    // A text's kinds of tokens may change along it: looked at again now and then.
    m_sinceLook = (m_sinceLook + 1) % kLookEvery;
    return m_sinceLook == 0;
}

bool PartScan::FollowRasterWalk(KeptValues& kept) {
    TokenScanner& range = m_rangeWalk;
    TokenScanner& raster =
        m_rasterWalk.emplace(m_text.Length(), std::min<std::uint64_t>(2, m_text.Length() + 1));
    raster.SetWindow(m_window, m_windowFirst);
    bool rangeInToken = false;  // a token going on past the window
    bool rasterInToken = false;
    bool rangeWaits = false;  // for the next window, or at the part's end
    bool rasterWaits = false;
    std::uint64_t rasterLastTaken = 0;
    TokenValue rasterValue;
    std::string_view chars;
    for (;;) {
        if (!rangeInToken && !rasterInToken && range.Position() == raster.Position()) {
            break;
        }
        if (rangeWaits && rasterWaits) {
            // Both need what comes after the window; the one behind says from where.
            const std::uint64_t at = std::min(range.Position(), raster.Position());
            if (at >= m_part.end) {
                break;  // at the part's end, where every walk passes
            }
            if (!Load(at)) {
                return false;
            }
            rangeWaits = false;
            rasterWaits = false;
            continue;
        }
        const bool stepRange =
            rasterWaits || (!rangeWaits && range.Position() <= raster.Position());
        TokenScanner& walk = stepRange ? range : raster;
        const Cut cut = walk.Next(chars);
        if (cut == Cut::NeedWindow || cut == Cut::End) {
            (stepRange ? rangeWaits : rasterWaits) = true;
            continue;
        }
        (stepRange ? rangeInToken : rasterInToken) = cut == Cut::First || cut == Cut::Middle;
        if (stepRange) {
            m_values.Take(cut, chars, range);
            continue;
        }
        if (!chars.empty()) {
            rasterLastTaken = raster.CharsStart() + chars.size();
        }
        if (kept.next != kept.end && rasterValue.Take(cut, chars, raster)) {
            kept.Keep(rasterValue.Value());
        }
    }
    m_walksJoined = !rangeInToken && !rasterInToken && range.Position() == raster.Position();
    m_part.rasterJoinsAt = std::min(range.Position(), raster.Position());
    m_part.rasterLastTaken = rasterLastTaken;
    m_rasterWalk.reset();
    return true;
}

bool PartScan::Load(std::uint64_t at) {
    Publish();
    if (m_stop.stop_requested() || at >= m_part.end) {
        return false;
    }
    if (!m_buffer) {
        m_buffer = m_text.NewPiece(m_pieceSize);
    }
    const auto size =
        static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceSize, m_part.end - at));
    m_text.Read(at, m_buffer.get(), size);
    SetWindow({m_buffer.get(), size}, at);
    return true;
}

void PartScan::SetWindow(std::string_view window, std::uint64_t first) {
    m_blocks.NewWindow();
    m_window = window;
    m_windowFirst = first;
    m_rangeWalk.SetWindow(window, first);
    if (m_rasterWalk) {
        m_rasterWalk->SetWindow(window, first);
    }
    // The system reads what follows while this piece is scanned.
    const std::uint64_t from = std::max(m_readAheadTo, first + window.size());
    const std::uint64_t to = std::min(m_part.end, first + window.size() + kReadAhead);
    if (from < to) {
        m_text.ReadAhead(from, to - from);
        m_readAheadTo = to;
    }
}

void PartScan::Publish() noexcept {
    const std::uint64_t last = m_values.lastTaken;
    m_part.done.store(last != 0 ? last - m_part.begin : 0, std::memory_order_relaxed);
}

}  // namespace varneska
