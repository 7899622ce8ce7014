#pragma once
// TokenScanner: cuts a DataText into tokens, one per value.
//
// Both passes of a plot run scan the same text with it and differ only in where they start: the
// range pass at position 1, the raster pass at position 2. The scanner is a character walk with
// one look-behind character, not a split on separators:
//   - a token runs from its first character up to and including the first space after it, so
//     "12 " arrives with its space, and the character after that space is skipped;
//   - a space where a token would start gives an empty token and consumes only that space;
//   - the character at the last position, L, is never taken into a token;
//   - line feeds, carriage returns, tabs and letters are ordinary token characters.
// Positions are 1-based and 64-bit. Every character taken into a token is reported with the
// position just after it, so a pass can keep the windows live and the progress bar moving.
//
// The text is read as the walk reaches it: the scanner sees one window of it at a time, which the
// pass gives it (SetWindow) whenever the walk has left the last one. A token that runs past the
// end of its window comes in parts, the first, the middle ones and the last, each a view into its
// own window, so no token is ever copied and none needs more memory than a window, however long it
// is. A text wholly in memory is one window.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varneska {

class TokenScanner {
public:
    // What Next has cut.
    enum class Cut : unsigned char {
        Whole,       // a whole token, inside the window
        First,       // the first characters of a token that goes on past the window
        Middle,      // more characters of such a token, which goes on past this window too
        Last,        // the last characters of a token that began in an earlier window
        NeedWindow,  // the walk has left the window: give it the one starting at Position()
        End,         // the walk is past the text
    };

    // A walk over a text of length characters from startPosition (1-based, at least 1); its
    // characters come with SetWindow.
    TokenScanner(std::uint64_t length, std::uint64_t startPosition) noexcept;
    // A walk over a text wholly in memory: one window holds it all.
    TokenScanner(std::string_view text, std::uint64_t startPosition) noexcept;

    // The characters at positions first to first + bytes.size() - 1; the window holds
    // Position() (or a window before any token can start the walk has no need of). The bytes
    // stay where they are until the next SetWindow.
    void SetWindow(std::string_view bytes, std::uint64_t first) noexcept;

    // Cuts the next token, or part of one, as a view into the window. Inline: it runs once per
    // token of a pass, and the passes are the program's hot loop.
    inline Cut Next(std::string_view& chars) noexcept;

    // Position of the first character of the token last cut (whole or in parts).
    std::uint64_t TokenStart() const noexcept { return m_tokenStart; }
    // Position of the first character Next gave last: the characters were taken at CharsStart()
    // .. CharsStart() + size - 1, so they are reported as CharsStart() + 1 up to CharsStart() +
    // size.
    std::uint64_t CharsStart() const noexcept { return m_charsStart; }
    // Position of the next character to look at: just past the text once the scan is over, and
    // the end of the window while a token goes on past it.
    std::uint64_t Position() const noexcept { return m_position; }
    // Whether the walk stands between tokens, not in one that goes on past the window.
    bool BetweenTokens() const noexcept { return !m_goingOn; }
    // Moves a walk that stands between tokens on to position, where a walk that found the tokens
    // between some other way (BlockWalk) stands next, between tokens too.
    void MoveTo(std::uint64_t position) noexcept { m_position = position; }
    // For a walk over a text whose length is not known when it starts (a stream, begun with a
    // length past any it can have): the length, once it is, given before the window it ends in.
    void SetLength(std::uint64_t length) noexcept {
        m_length = length;
        Limit();
    }
    // Where the window ends: a number may be read up to here, though its token ends before.
    const char* WindowEnd() const noexcept { return m_window + m_windowSize; }

    // Every walk ends at the same place, just past the text, and walks that once stand at the same
    // position go on together. A walk from anywhere before position stands next at position,
    // position + 1 or position + 2, or where the walk from position goes after its first token; so
    // where the walks from those three meet, every walk from before them passes. Returns that
    // meeting point, found in the window (text's characters from windowFirst on, of a text of
    // length characters), or nothing when the three walks have not met within mostSteps tokens or
    // within the window (as in "1 2 3 4 ...", where the walks from 1 and from 2 take every other
    // number and never meet). The range pass cuts the text for its workers there.
    static std::optional<std::uint64_t> MeetingPoint(std::string_view window,
                                                     std::uint64_t windowFirst,
                                                     std::uint64_t length, std::uint64_t position,
                                                     std::uint64_t mostSteps) noexcept;
    // The same in a text wholly in memory.
    static std::optional<std::uint64_t> MeetingPoint(std::string_view text, std::uint64_t position,
                                                     std::uint64_t mostSteps) noexcept;

private:
    // The first space in [from, stop), or stop; a register or a machine word at a time.
    static inline const char* FindSpace(const char* from, const char* stop) noexcept;
    // Everything but a whole token: the edges of the window and of the text, and the parts of a
    // token that runs past its window.
    Cut NextAtEdge(std::string_view& chars) noexcept;
    Cut GoOn(const char* from, std::string_view& chars) noexcept;
    void Limit() noexcept;

    std::uint64_t m_length;
    std::uint64_t m_position;
    std::uint64_t m_tokenStart = 0;
    std::uint64_t m_charsStart = 0;
    const char* m_window = nullptr;
    std::uint64_t m_windowFirst = 1;
    std::uint64_t m_windowSize = 0;
    // A whole token can start below this position in the window; 0 while a token goes on past
    // the window, so that Next goes the slow way at once.
    std::uint64_t m_limit = 0;
    // Where the search for a token's closing space stops: at position L, whose character is
    // never taken, or at the window's end, whichever comes first.
    const char* m_stop = nullptr;
    // Whether the search stops at the window's end with the text going on past it.
    bool m_stopInsideText = false;
    bool m_goingOn = false;  // a token runs past the window
};

inline const char* TokenScanner::FindSpace(const char* from, const char* stop) noexcept {
#if defined(__SSE2__)
    // Sixteen characters at a time: SSE2 is in every x86-64 processor.
    const __m128i spaces = _mm_set1_epi8(' ');
    while (stop - from >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, spaces)));
        if (found != 0) {
            return from + std::countr_zero(found);
        }
        from += 16;
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kSpaces = 0x2020202020202020u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    while (stop - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, sizeof word);
        // Bytes that equal a space become zero; the lowest flagged byte is the first zero byte
        // (little-endian), which is all the scan needs.
        const std::uint64_t x = word ^ kSpaces;
        const std::uint64_t zeros = (x - kOnes) & ~x & kHighBits;
        if constexpr (std::endian::native == std::endian::little) {
            if (zeros != 0) {
                return from + (std::countr_zero(zeros) >> 3);
            }
        } else {
            if (zeros != 0) {
                break;  // leave the exact place to the byte loop
            }
        }
        from += 8;
    }
    while (from < stop && *from != ' ') {
        ++from;
    }
    return from;
}

inline TokenScanner::Cut TokenScanner::Next(std::string_view& chars) noexcept {
    const std::uint64_t start = m_position;
    if (start >= m_limit) [[unlikely]] {
        return NextAtEdge(chars);
    }
    m_tokenStart = start;
    m_charsStart = start;
    const char* const first = m_window + (start - m_windowFirst);
    // The walk only goes on while the position is below L, so a token starting at L, or at a
    // space, takes no character at all.
    if (start == m_length || *first == ' ') {
        chars = {};
        m_position = start + 1;
        return Cut::Whole;
    }
    // The first character is not a space, so the walk appends it and goes on until it has
    // appended a space or reached position L, which it never appends.
    const char* end = FindSpace(first + 1, m_stop);
    if (end < m_stop) {
        ++end;  // the closing space belongs to the token
    } else if (m_stopInsideText) [[unlikely]] {
        return GoOn(first, chars);
    }
    const auto size = static_cast<std::uint64_t>(end - first);
    chars = std::string_view(first, static_cast<std::size_t>(size));
    // One more step past the token: this is the character that the walk skips after a space.
    m_position = start + size + 1;
    return Cut::Whole;
}

}  // namespace varneska
