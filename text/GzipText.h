#pragma once
// GzipText: the text of gzip members, decoded with zlib; CompressedText makes it for a text whose
// first bytes are gzip's mark. pigz and bgzip write many members, each decoded in turn. Its window
// is deflate's 32 KiB, whatever the member says.

#include <zlib.h>

#include "text/CompressedText.h"

namespace varneska {

class GzipText final : public CompressedText {
public:
    explicit GzipText(InputBytes& input);
    ~GzipText() override;

private:
    void Begin() override;
    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override;
    bool IsMark(std::string_view head) const override;

    z_stream m_stream{};
};

}  // namespace varneska
