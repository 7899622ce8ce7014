#include "text/GzipText.h"

#include <string>

namespace varneska {

namespace {

// Deflate's largest window, read only with gzip's header and trailer.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

GzipText::GzipText(InputBytes& input) : CompressedText(input) {
    if (inflateInit2(&m_stream, kGzipWindowBits) != Z_OK) {
        OutOfMemory();
    }
}

GzipText::~GzipText() {
    inflateEnd(&m_stream);
}

void GzipText::Begin() {
    if (inflateReset(&m_stream) != Z_OK) {
        Damaged("zlib: the stream could not be reset");
    }
}

CompressedText::Step GzipText::Decode(const char* in, std::size_t inSize, char* out,
                                      std::size_t outSize) {
    // zlib does not write what it reads: its pointer lacks const for an old interface's sake.
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    m_stream.avail_in = Clamped(inSize);
    m_stream.next_out = reinterpret_cast<Bytef*>(out);
    m_stream.avail_out = Clamped(outSize);
    const unsigned availIn = m_stream.avail_in;
    const unsigned availOut = m_stream.avail_out;
    const int result = inflate(&m_stream, Z_NO_FLUSH);
    Step step{availIn - m_stream.avail_in, availOut - m_stream.avail_out, result == Z_STREAM_END};
    switch (result) {
        case Z_OK:
        case Z_STREAM_END:
        case Z_BUF_ERROR:  // no progress possible without more input
            return step;
        case Z_MEM_ERROR:
            OutOfMemory();
        default:
            Damaged(std::string("zlib: ") +
                    (m_stream.msg != nullptr ? m_stream.msg : zError(result)));
    }
}

bool GzipText::IsMark(std::string_view head) const {
    return FormatOfMark(head) == TextFormat::Gzip;
}

}  // namespace varneska
