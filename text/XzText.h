#pragma once
// XzText: the text of xz streams, decoded with liblzma; CompressedText makes it for a text whose
// first bytes are xz's mark. xz -T writes one stream of many blocks, and cat of .xz files many
// streams, each decoded in turn; the streams' padding is zero bytes. A dictionary above 128 MiB
// is refused by the decoder's memory limit before it is made.

#include <lzma.h>

#include "text/CompressedText.h"

namespace varneska {

class XzText final : public CompressedText {
public:
    explicit XzText(InputBytes& input);
    ~XzText() override;

private:
    void Begin() override;
    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override;
    bool IsMark(std::string_view head) const override;

    lzma_stream m_stream = LZMA_STREAM_INIT;
};

}  // namespace varneska
