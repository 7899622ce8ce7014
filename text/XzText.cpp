#include "text/XzText.h"

#include <string>

namespace varneska {

namespace {

// The dictionary of 128 MiB and the decoder's own few kilobytes beside it.
constexpr std::uint64_t kMemoryLimit = kMostWindow + (std::uint64_t{1} << 20);

// liblzma gives numbers, not words: these are its header's words for them.
const char* WordsOf(lzma_ret result) noexcept {
    switch (result) {
        case LZMA_FORMAT_ERROR:
            return "xz: file format not recognized (LZMA_FORMAT_ERROR)";
        case LZMA_OPTIONS_ERROR:
            return "xz: invalid or unsupported options (LZMA_OPTIONS_ERROR)";
        case LZMA_DATA_ERROR:
            return "xz: data is corrupt (LZMA_DATA_ERROR)";
        case LZMA_BUF_ERROR:
            return "xz: no progress is possible (LZMA_BUF_ERROR)";
        case LZMA_UNSUPPORTED_CHECK:
            return "xz: cannot calculate the integrity check (LZMA_UNSUPPORTED_CHECK)";
        default:
            return "xz: unexpected error";
    }
}

}  // namespace

XzText::XzText(InputBytes& input) : CompressedText(input) {}

XzText::~XzText() {
    lzma_end(&m_stream);
}

void XzText::Begin() {
    // Each stream on its own, so that what follows one is looked at as for the other formats.
    const lzma_ret result = lzma_stream_decoder(&m_stream, kMemoryLimit, 0);
    if (result == LZMA_MEM_ERROR) {
        OutOfMemory();
    }
    if (result != LZMA_OK) {
        Damaged(WordsOf(result));
    }
}

CompressedText::Step XzText::Decode(const char* in, std::size_t inSize, char* out,
                                    std::size_t outSize) {
    m_stream.next_in = reinterpret_cast<const std::uint8_t*>(in);
    m_stream.avail_in = inSize;
    m_stream.next_out = reinterpret_cast<std::uint8_t*>(out);
    m_stream.avail_out = outSize;
    const lzma_ret result = lzma_code(&m_stream, LZMA_RUN);
    const Step step{inSize - m_stream.avail_in, outSize - m_stream.avail_out,
                    result == LZMA_STREAM_END};
    switch (result) {
        case LZMA_OK:
        case LZMA_STREAM_END:
            return step;
        case LZMA_BUF_ERROR:
            if (inSize == 0) {
                return step;  // no progress without more input
            }
            Damaged(WordsOf(result));
        case LZMA_MEMLIMIT_ERROR:
            TooLarge();
        case LZMA_MEM_ERROR:
            OutOfMemory();
        default:
            Damaged(WordsOf(result));
    }
}

bool XzText::IsMark(std::string_view head) const {
    return FormatOfMark(head) == TextFormat::Xz;
}

}  // namespace varneska
