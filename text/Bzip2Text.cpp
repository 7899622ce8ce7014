/*
 * The bzip2 decoder under CompressedText, which wraps libbz2's decompression stream. Begin sets up
 * a fresh stream for each member, and End releases it. Decode runs one BZ2_bzDecompress call and
 * reports the bytes taken and given. Every library failure becomes an out-of-memory or
 * damaged-data error, carrying a readable message from WordsOf.
 */
#include "text/Bzip2Text.h"

namespace varneska {

namespace {

// libbz2 gives numbers, not words: these are its manual's words for them.
const char* WordsOf(int result) noexcept {
    switch (result) {
        case BZ_DATA_ERROR:
            return "bzip2: data integrity error in the compressed text (BZ_DATA_ERROR)";
        case BZ_DATA_ERROR_MAGIC:
            return "bzip2: the compressed text does not start with the right magic bytes "
                   "(BZ_DATA_ERROR_MAGIC)";
        case BZ_PARAM_ERROR:
            return "bzip2: parameter error (BZ_PARAM_ERROR)";
        default:
            // Any other code has no message of its own and gets this generic one.
            return "bzip2: unexpected error";
    }
}

}  // namespace

Bzip2Text::Bzip2Text(InputBytes& input) : CompressedText(input) {}

Bzip2Text::~Bzip2Text() {
    End();
}

void Bzip2Text::End() noexcept {
    if (m_begun) {
        // End is safe to call twice: m_begun guards it, so the destructor and Begin never end a
        // stream that was never set up.
        BZ2_bzDecompressEnd(&m_stream);
        m_begun = false;
    }
}

void Bzip2Text::Begin() {
    End();
    // A zeroed stream leaves bzalloc, bzfree and opaque null, so libbz2 uses its default memory
    // allocation functions. Verbosity 0 and small 0 ask for a quiet, normal-speed decoder.
    m_stream = bz_stream{};
    const int result = BZ2_bzDecompressInit(&m_stream, 0, 0);
    if (result == BZ_MEM_ERROR) {
        OutOfMemory();
    }
    if (result != BZ_OK) {
        Damaged(WordsOf(result));
    }
    // This line is reached only on BZ_OK, because both error paths throw.
    m_begun = true;
}

CompressedText::Step Bzip2Text::Decode(const char* in, std::size_t inSize, char* out,
                                       std::size_t outSize) {
    // libbz2 does not write what it reads: its pointer lacks const for an old interface's sake.
    m_stream.next_in = const_cast<char*>(in);
    // Sizes above UINT_MAX are clamped, and the library then takes just part of the buffer.
    m_stream.avail_in = Clamped(inSize);
    m_stream.next_out = out;
    m_stream.avail_out = Clamped(outSize);
    const unsigned availIn = m_stream.avail_in;
    const unsigned availOut = m_stream.avail_out;
    const int result = BZ2_bzDecompress(&m_stream);
    // The counts are what the call used up, e.g. avail_in 1000 before and 400 after means 600
    // bytes taken.
    const Step step{availIn - m_stream.avail_in, availOut - m_stream.avail_out,
                    result == BZ_STREAM_END};
    switch (result) {
        case BZ_OK:
        case BZ_STREAM_END:
            return step;
        case BZ_MEM_ERROR:
            // OutOfMemory never returns, so it does not fall through to Damaged.
            OutOfMemory();
        default:
            Damaged(WordsOf(result));
    }
}

bool Bzip2Text::IsMark(std::string_view head) const {
    return FormatOfMark(head) == TextFormat::Bzip2;
}

}  // namespace varneska
