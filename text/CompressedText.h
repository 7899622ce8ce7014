#pragma once
// CompressedText: the text a compressed file or stream holds, decoded as the reader asks for it.
//
// StreamText makes one, through For, once the first bytes have shown the format; its Read runs on
// the StreamReader's worker. This class keeps what every format shares: the compressed bytes in a
// buffer of its own, one member (gzip), frame (zstd) or stream (xz, bzip2) after another as the
// parallel tools write them, zero bytes after one ignored as gzip ignores them, and the errors: a
// text cut short is 62, damaged data 51 with the library's own words, any other bytes after the
// last member 51 too. Each format's class (GzipText, ZstdText, XzText, Bzip2Text) decodes one
// member at a time with its library, and refuses a window above kMostWindow as 7.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>

#include "text/InputBytes.h"
#include "text/TextFormat.h"

namespace varneska {

// The most window (or dictionary) a frame may ask for, as the formats' own tools allow by default.
inline constexpr std::uint64_t kMostWindow = std::uint64_t{128} << 20;

class CompressedText {
public:
    // The decoder for format (not Plain), reading from input, which outlives it.
    static std::unique_ptr<CompressedText> For(TextFormat format, InputBytes& input);

    explicit CompressedText(InputBytes& input);
    CompressedText(const CompressedText&) = delete;
    CompressedText& operator=(const CompressedText&) = delete;
    virtual ~CompressedText() = default;

    // As TextSource::Read.
    std::size_t Read(char* bytes, std::size_t size, const std::stop_token& stop);

protected:
    // What one call of the library did: the compressed bytes it took, the text it gave, and
    // whether the member has ended with it.
    struct Step {
        std::size_t taken = 0;
        std::size_t given = 0;
        bool ended = false;
    };
    // Readies the library for a member.
    virtual void Begin() = 0;
    // Decodes from in (which may be empty) into out. Throws through Damaged and TooLarge.
    virtual Step Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) = 0;
    // Whether head, kMarkSize bytes or fewer at the end, begins a member of this format.
    virtual bool IsMark(std::string_view head) const = 0;

    // A size for the libraries whose counts are unsigned int: a larger buffer is taken in part.
    static unsigned Clamped(std::size_t size) noexcept {
        return static_cast<unsigned>(
            std::min<std::size_t>(size, std::numeric_limits<unsigned>::max()));
    }

    [[noreturn]] void Damaged(const std::string& words) const;
    [[noreturn]] void TooLarge() const;
    [[noreturn]] void OutOfMemory() const;

private:
    // Appends what the input has to the buffer's bytes; false at its end or on a stop.
    bool Fill(const std::stop_token& stop);
    // Between members: true once the next has begun, false at the text's end (or a stop).
    bool NextMember(const std::stop_token& stop);

    InputBytes& m_input;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_begin = 0;  // the bytes not yet taken, m_begin to m_end
    std::size_t m_end = 0;
    bool m_inMember = false;
    bool m_ended = false;
};

}  // namespace varneska
