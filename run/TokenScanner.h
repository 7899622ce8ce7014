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
    // startPosition is 1-based and at least 1.
    TokenScanner(std::string_view text, std::uint64_t startPosition) noexcept;

    // Cuts the next token as a view into the text; false once the position is past the text.
    // Inline: it runs once per token of a pass, and the passes are the program's hot loop.
    inline bool Next(std::string_view& token) noexcept;

    // Position of the current token's first character. The characters of the token were taken
    // at TokenStart() .. TokenStart() + size - 1, so they are reported as TokenStart() + 1 up to
    // TokenStart() + size.
    std::uint64_t TokenStart() const noexcept { return m_tokenStart; }

    // Position of the next character to look at; just past the text once the scan is over.
    std::uint64_t Position() const noexcept { return m_position; }

    // Every walk ends at the same place, just past the text, and walks that once stand at the same
    // position go on together. A walk from anywhere before position stands next at position,
    // position + 1 or position + 2, or where the walk from position goes after its first token; so
    // where the walks from those three meet, every walk from before them passes. Returns that
    // meeting point, or nothing when the three walks have not met within mostSteps tokens (as
    // in "1 2 3 4 ...", where the walks from 1 and from 2 take every other number and never
    // meet). The range pass cuts the text for its workers there, the raster pass finds the end of
    // its scan from there, without walking the whole text.
    static std::optional<std::uint64_t> MeetingPoint(std::string_view text, std::uint64_t position,
                                                     std::uint64_t mostSteps) noexcept;

    // The last progress value the walk from position reports (the position just past the last
    // character it takes), 0 when it takes none: where the progress of a scan from there ends.
    // Walks only the end of a long text where it can.
    static std::uint64_t LastTaken(std::string_view text, std::uint64_t position) noexcept;

private:
    // The first space in [from, stop), or stop; a register or a machine word at a time.
    static inline const char* FindSpace(const char* from, const char* stop) noexcept;

    const char* m_text;
    std::uint64_t m_length;
    std::uint64_t m_position;
    std::uint64_t m_tokenStart = 0;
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

inline bool TokenScanner::Next(std::string_view& token) noexcept {
    if (m_position > m_length) {
        return false;
    }
    const std::uint64_t start = m_position;
    m_tokenStart = start;
    const char* const first = m_text + (start - 1);
    // The walk only goes on while the position is below L, so a token starting at L, or at a
    // space, takes no character at all.
    if (start == m_length || *first == ' ') {
        token = {};
        m_position = start + 1;
        return true;
    }
    // The first character is not a space, so the walk appends it and goes on until it has
    // appended a space or reached position L, which it never appends.
    const char* const stop = m_text + (m_length - 1);
    const char* end = FindSpace(first + 1, stop);
    if (end < stop) {
        ++end;  // the closing space belongs to the token
    }
    const auto size = static_cast<std::uint64_t>(end - first);
    token = std::string_view(first, static_cast<std::size_t>(size));
    // One more step past the token: this is the character that the walk skips after a space.
    m_position = start + size + 1;
    return true;
}

}  // namespace varneska
