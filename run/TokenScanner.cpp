#include "run/TokenScanner.h"

#include <algorithm>

namespace varneska {

TokenScanner::TokenScanner(std::string_view text, std::uint64_t startPosition) noexcept
    : m_text(text.data()), m_length(text.size()), m_position(startPosition) {}

std::optional<std::uint64_t> TokenScanner::MeetingPoint(std::string_view text,
                                                        std::uint64_t position,
                                                        std::uint64_t mostSteps) noexcept {
    const std::uint64_t end = text.size() + 1;  // where every walk ends
    TokenScanner walks[3] = {{text, std::min(position, end)},
                             {text, std::min(position + 1, end)},
                             {text, std::min(position + 2, end)}};
    std::string_view token;
    for (std::uint64_t step = 0; step <= mostSteps; ++step) {
        const std::uint64_t at0 = walks[0].Position();
        const std::uint64_t at1 = walks[1].Position();
        const std::uint64_t at2 = walks[2].Position();
        if (at0 == at1 && at1 == at2) {
            return at0;
        }
        // The walk furthest behind takes its next token; the others wait for it.
        TokenScanner& behind =
            at0 <= at1 && at0 <= at2 ? walks[0] : (at1 <= at2 ? walks[1] : walks[2]);
        behind.Next(token);
    }
    return std::nullopt;
}

std::uint64_t TokenScanner::LastTaken(std::string_view text, std::uint64_t position) noexcept {
    // Near the end first; a text that ends in a long run of spaces, or walks that do not meet,
    // take the whole walk.
    constexpr std::uint64_t kNearTheEnd = 4096;
    std::uint64_t from = position;
    if (text.size() > kNearTheEnd && text.size() - kNearTheEnd > position) {
        if (const auto met = MeetingPoint(text, text.size() - kNearTheEnd, kNearTheEnd)) {
            from = *met;
        }
    }
    for (;;) {
        TokenScanner walk(text, from);
        std::string_view token;
        std::uint64_t last = 0;
        while (walk.Next(token)) {
            if (!token.empty()) {
                last = walk.TokenStart() + token.size();
            }
        }
        if (last != 0 || from == position) {
            return last;
        }
        from = position;
    }
}

}  // namespace varneska
