/*
 * The format-independent part of compressed text reading. For picks the decoder class for a
 * format. Read pulls compressed bytes into a fixed 128 KiB buffer through Fill and hands them to
 * the subclass's Decode. NextMember moves from one member to the next, skipping zero padding and
 * demanding a format mark. Errors are raised as RunError, naming the input's path.
 */
#include "text/CompressedText.h"

#include <cstring>

#include "run/RunError.h"
#include "text/Bzip2Text.h"
#include "text/GzipText.h"
#include "text/XzText.h"
#include "text/ZstdText.h"

namespace varneska {

namespace {

// The compressed bytes read at a time.
constexpr std::size_t kBufferSize = std::size_t{128} << 10;

}  // namespace

std::unique_ptr<CompressedText> CompressedText::For(TextFormat format, InputBytes& input) {
    switch (format) {
        case TextFormat::Gzip:
            return std::make_unique<GzipText>(input);
        case TextFormat::Zstd:
            return std::make_unique<ZstdText>(input);
        case TextFormat::Xz:
            return std::make_unique<XzText>(input);
        case TextFormat::Bzip2:
            return std::make_unique<Bzip2Text>(input);
        case TextFormat::Plain:
            break;
    }
    // A plain text needs no decoder, so the caller gets null.
    return nullptr;
}

CompressedText::CompressedText(InputBytes& input)
    : m_input(input), m_buffer(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

void CompressedText::Damaged(const std::string& words) const {
    throw RunError(RunError::Code::Internal, m_input.Path(), 0, words);
}

void CompressedText::TooLarge() const {
    throw RunError(RunError::Code::OutOfMemory, m_input.Path(), 0,
                   "the compressed text asks for a window of more than 128 MiB");
}

void CompressedText::OutOfMemory() const {
    throw RunError(RunError::Code::OutOfMemory, m_input.Path());
}

bool CompressedText::Fill(const std::stop_token& stop) {
    if (m_begin > 0) {
        // Unread bytes move to the front to make room at the end. For example, with m_begin at
        // 100000 and m_end at 131072, 31072 bytes move, leaving room for 100000 new ones.
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == kBufferSize) {
        return true;  // full: the library has all it can take
    }
    const std::size_t got = m_input.Read(m_buffer.get() + m_end, kBufferSize - m_end, stop);
    m_end += got;
    // A read of zero bytes means end of input or a stop; the caller tells them apart with the stop
    // token.
    return got > 0;
}

bool CompressedText::NextMember(const std::stop_token& stop) {
    // Zero bytes are skipped: a tape's or a block device's padding at the end, and xz's padding
    // between its streams.
    bool zeros = false;
    for (;;) {
        // The zero skipping keeps refilling until a non-zero byte appears or the input ends.
        while (m_begin < m_end && m_buffer[m_begin] == '\0') {
            ++m_begin;
            zeros = true;
        }
        if (m_begin < m_end || !Fill(stop)) {
            break;
        }
    }
    // Enough bytes to see a mark, unless the text ends first.
    while (m_begin < m_end && m_end - m_begin < kMarkSize && Fill(stop)) {
    }
    if (stop.stop_requested() || m_begin == m_end) {
        return false;  // the end, right after a member or its zeros
    }
    // A mark check that sees fewer than kMarkSize bytes happens only when the text ends that soon.
    if (!IsMark({m_buffer.get() + m_begin, m_end - m_begin})) {
        Damaged(zeros ? "bytes other than zeros follow the zeros after the compressed text"
                      : "bytes that are not compressed data follow the compressed text");
    }
    Begin();
    m_inMember = true;
    return true;
}

std::size_t CompressedText::Read(char* bytes, std::size_t size, const std::stop_token& stop) {
    while (!m_ended) {
        if (!m_inMember && !NextMember(stop)) {
            // After a stop, m_ended stays false, so a later Read can carry on from the same place.
            m_ended = !stop.stop_requested();
            return 0;
        }
        // The input given to Decode may be empty, which still lets the library hand out output it
        // holds back.
        const Step step = Decode(m_buffer.get() + m_begin, m_end - m_begin, bytes, size);
        m_begin += step.taken;
        if (step.ended) {
            m_inMember = false;
        }
        if (step.given > 0) {
            return step.given;
        }
        // A call that took input or ended its member made progress, so decoding goes on before
        // anything is read.
        if (step.ended || step.taken > 0) {
            continue;
        }
        // The library needs more than the buffer holds.
        if (m_begin == 0 && m_end == kBufferSize) {
            Damaged("the decoder takes nothing of a full buffer");
        }
        if (!Fill(stop)) {
            if (stop.stop_requested()) {
                return 0;
            }
            // The input ended inside a member, so the text was cut short.
            throw RunError(RunError::Code::InputPastEnd, m_input.Path());  // cut short
        }
    }
    return 0;
}

}  // namespace varneska
