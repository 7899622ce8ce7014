/*
 * Decodes zstd frames through one decompression context, made once and reset before each frame.
 * The context is capped to the window of kMostWindow. Decode reports the input taken, the output
 * made and whether the frame ended, and turns library errors into CompressedText's failures.
 */
#include "text/ZstdText.h"

#include <bit>
#include <string>

namespace varneska {

ZstdText::ZstdText(InputBytes& input) : CompressedText(input), m_context(ZSTD_createDCtx()) {
    if (m_context == nullptr) {
        OutOfMemory();
    }
    // countr_zero of a power of two is its log2: for 128 MiB, 2^27, it gives 27.
    ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax, std::countr_zero(kMostWindow));
}

ZstdText::~ZstdText() {
    ZSTD_freeDCtx(m_context);
}

void ZstdText::Begin() {
    // A session-only reset keeps parameters, so the window limit set in the constructor holds for
    // every frame.
    ZSTD_DCtx_reset(m_context, ZSTD_reset_session_only);
}

CompressedText::Step ZstdText::Decode(const char* in, std::size_t inSize, char* out,
                                      std::size_t outSize) {
    ZSTD_inBuffer input{in, inSize, 0};
    ZSTD_outBuffer output{out, outSize, 0};
    const std::size_t result = ZSTD_decompressStream(m_context, &output, &input);
    if (ZSTD_isError(result) != 0) {
        switch (ZSTD_getErrorCode(result)) {
            case ZSTD_error_frameParameter_windowTooLarge:
                TooLarge();
            case ZSTD_error_memory_allocation:
                OutOfMemory();
            default:
                Damaged(std::string("zstd: ") + ZSTD_getErrorName(result));
        }
    }
    // 0: the frame is decoded and all its text given.
    return {input.pos, output.pos, result == 0};
}

bool ZstdText::IsMark(std::string_view head) const {
    return FormatOfMark(head) == TextFormat::Zstd;
}

}  // namespace varneska
