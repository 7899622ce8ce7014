#pragma once
// Bzip2Text: the text of bzip2 streams, decoded with libbz2; CompressedText makes it for a text
// whose first bytes are bzip2's mark. pbzip2 writes many streams, each decoded in turn. Its blocks
// are at most 900 kB, so it needs no limit of its own.

#include <bzlib.h>

#include "text/CompressedText.h"

namespace varneska {

class Bzip2Text final : public CompressedText {
public:
    explicit Bzip2Text(InputBytes& input);
    ~Bzip2Text() override;

private:
    void Begin() override;
    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t outSize) override;
    bool IsMark(std::string_view head) const override;
    void End() noexcept;

    bz_stream m_stream{};
    bool m_begun = false;
};

}  // namespace varneska
