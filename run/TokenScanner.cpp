#include "run/TokenScanner.h"

#include <algorithm>

namespace varneska {

TokenScanner::TokenScanner(std::uint64_t length, std::uint64_t startPosition) noexcept
    : m_length(length), m_position(startPosition) {
    Limit();
}

TokenScanner::TokenScanner(std::string_view text, std::uint64_t startPosition) noexcept
    : TokenScanner(text.size(), startPosition) {
    SetWindow(text, 1);
}

void TokenScanner::SetWindow(std::string_view bytes, std::uint64_t first) noexcept {
    m_window = bytes.data();
    m_windowFirst = first;
    m_windowSize = bytes.size();
    Limit();
}

void TokenScanner::Limit() noexcept {
    const std::uint64_t windowEnd = m_windowFirst + m_windowSize;
    m_limit = m_goingOn ? 0 : std::min(windowEnd, m_length + 1);
    const std::uint64_t stop = std::max(std::min(windowEnd, m_length), m_windowFirst);
    m_stop = m_window + (stop - m_windowFirst);
    m_stopInsideText = windowEnd < m_length;
}

TokenScanner::Cut TokenScanner::GoOn(const char* from, std::string_view& chars) noexcept {
    // No space up to the window's end, and the text goes on: so does the token.
    chars = std::string_view(from, static_cast<std::size_t>(m_stop - from));
    m_position = m_windowFirst + m_windowSize;
    m_goingOn = true;
    m_limit = 0;
    return Cut::First;
}

TokenScanner::Cut TokenScanner::NextAtEdge(std::string_view& chars) noexcept {
    if (!m_goingOn) {
        return m_position > m_length ? Cut::End : Cut::NeedWindow;
    }
    const std::uint64_t at = m_position;  // where the token goes on
    if (at < m_windowFirst || at >= m_windowFirst + m_windowSize) {
        return Cut::NeedWindow;
    }
    // The character before was not a space and stands below L, so this one is appended whatever
    // it is; a space closes the token.
    const char* const from = m_window + (at - m_windowFirst);
    m_charsStart = at;
    const char* end = FindSpace(from, m_stop);
    if (end < m_stop) {
        ++end;
    } else if (m_stopInsideText) {
        chars = std::string_view(from, static_cast<std::size_t>(m_stop - from));
        m_position = m_windowFirst + m_windowSize;
        return Cut::Middle;
    }
    const auto size = static_cast<std::uint64_t>(end - from);
    chars = std::string_view(from, static_cast<std::size_t>(size));
    m_position = at + size + 1;  // past the character skipped after the space
    m_goingOn = false;
    Limit();
    return Cut::Last;
}

std::optional<std::uint64_t> TokenScanner::MeetingPoint(std::string_view window,
                                                        std::uint64_t windowFirst,
                                                        std::uint64_t length,
                                                        std::uint64_t position,
                                                        std::uint64_t mostSteps) noexcept {
    const std::uint64_t end = length + 1;  // where every walk ends
    TokenScanner walks[3] = {{length, std::min(position, end)},
                             {length, std::min(position + 1, end)},
                             {length, std::min(position + 2, end)}};
    for (TokenScanner& walk : walks) {
        walk.SetWindow(window, windowFirst);
    }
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
        const Cut cut = behind.Next(token);
        if (cut != Cut::Whole && cut != Cut::End) {
            return std::nullopt;  // it needs characters past the window
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TokenScanner::MeetingPoint(std::string_view text,
                                                        std::uint64_t position,
                                                        std::uint64_t mostSteps) noexcept {
    return MeetingPoint(text, 1, text.size(), position, mostSteps);
}

}  // namespace varneska
