#pragma once
// ZstdText: the text of zstd frames, decoded with libzstd; CompressedText makes it for a text whose
// first bytes are a zstd frame's mark or a skippable frame's, which pzstd writes before each of its
// frames. A frame asking for a window above 128 MiB is refused before any of it is taken.

#include <zstd.h>
#include <zstd_errors.h>

#include "text/CompressedText.h"

namespace varneska {

class ZstdText final : public CompressedText {
public:
    explicit ZstdText(InputBytes& input);
    ~ZstdText() override;

private:
    void Begin() override;
    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override;
    bool IsMark(std::string_view head) const override;

    ZSTD_DCtx* m_context = nullptr;
};

}  // namespace varneska
