#include "run/RasterPass.h"

#include <algorithm>

#include "run/TokenScanner.h"
#include "run/Val.h"

namespace varneska {

namespace {

// The most characters one stretch of the progress moved on past the picture covers.
constexpr std::uint64_t kMostStretch = std::uint64_t{1} << 20;

}  // namespace

void RasterPass(std::string_view text, const PlotScale& scale, PlotHost& host) {
    constexpr std::uint64_t kColumns = 120;
    const PlotHost::Area area = host.ShownArea();
    const bool everyCharacter = host.NeedsEveryCharacter();
    const char* const textEnd = text.data() + text.size();
    // The first row starts at column 60: the first 61 tokens fill the end of row 0.
    std::uint64_t column = 60;
    std::uint64_t row = 0;
    bool painted = false;  // row 0 is not painted; the toggle flips at every wrap

    TokenScanner scanner(text, 2);
    std::string_view token;
    while (scanner.Next(token)) {
        if (!token.empty()) {
            host.Progress(scanner.TokenStart() + 1, scanner.TokenStart() + token.size());
        }
        if (column == kColumns + 1) {
            column = 1;
            ++row;
            painted = !painted;
        }
        if (row >= area.height && !everyCharacter) {
            // Nothing below can show: the progress goes on to where the scan ends.
            const std::uint64_t last = TokenScanner::LastTaken(text, scanner.Position());
            for (std::uint64_t from = scanner.Position(); from <= last; from += kMostStretch) {
                host.Progress(from, std::min(last, from + kMostStretch - 1));
            }
            return;
        }
        if (painted && row < area.height && 2 * column < area.width) {
            const int grey = GreyLevel(Val(token, textEnd), scale.Ratio);
            const auto x = static_cast<float>(2 * column);
            const auto y = static_cast<float>(row);
            host.DrawCell(x, y, x + 2.0f, y + 1.0f, GreyColour(grey));
        }
        ++column;
    }
}

}  // namespace varneska
