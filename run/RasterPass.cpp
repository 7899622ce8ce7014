#include "run/RasterPass.h"

#include <algorithm>

#include "run/NumberReader.h"
#include "run/TextWalk.h"
#include "run/Val.h"

namespace varneska {

namespace {

using Cut = TokenScanner::Cut;

// The most characters one stretch of the progress moved on past the picture covers.
constexpr std::uint64_t kMostStretch = std::uint64_t{1} << 20;

}  // namespace

void RasterPass(const DataText& text, const PlotScale& scale, PlotHost& host,
                const RunSettings& settings, std::uint64_t end) {
    constexpr std::uint64_t kColumns = 120;
    const PlotHost::Area area = host.ShownArea();
    const bool everyCharacter = host.NeedsEveryCharacter();
    // The first row starts at column 60: the first 61 tokens fill the end of row 0.
    std::uint64_t column = 60;
    std::uint64_t row = 0;
    bool painted = false;  // row 0 is not painted; the toggle flips at every wrap
    bool shows = false;    // the token being read is painted where the host can show it
    std::uint64_t reported = 0;
    NumberReader number;  // a painted token that comes in parts

    TextWalk walk(text, 2, settings.piece, [&host] { host.DoEvents(); });
    std::string_view chars;
    for (;;) {
        const Cut cut = walk.Next(chars);
        if (cut == Cut::End) {
            return;
        }
        if (cut == Cut::Whole || cut == Cut::First) {
            // A token begins: its place in the layout is known before its characters are read.
            if (column == kColumns + 1) {
                column = 1;
                ++row;
                painted = !painted;
            }
            if (row >= area.height && !everyCharacter) {
                // Nothing below can show: the progress goes on to where the scan ends.
                walk.Stop();
                for (std::uint64_t from = reported + 1; from <= end; from += kMostStretch) {
                    host.Progress(from, std::min(end, from + kMostStretch - 1));
                }
                return;
            }
            shows = painted && row < area.height && 2 * column < area.width;
            if (cut == Cut::First && shows) {
                number = NumberReader{};
            }
        }
        if (!chars.empty()) {
            const std::uint64_t from = walk.Scanner().CharsStart();
            reported = from + chars.size();
            host.Progress(from + 1, reported);
        }
        if (cut == Cut::First || cut == Cut::Middle) {
            if (shows) {
                number.Take(chars);
            }
            continue;
        }
        if (shows) {
            double value = 0.0;
            if (cut == Cut::Whole) {
                value = Val(chars, walk.Scanner().WindowEnd());
            } else {
                number.Take(chars);
                value = number.Value();
            }
            const int grey = GreyLevel(value, scale.Ratio);
            const auto x = static_cast<float>(2 * column);
            const auto y = static_cast<float>(row);
            host.DrawCell(x, y, x + 2.0f, y + 1.0f, GreyColour(grey));
        }
        ++column;
    }
}

}  // namespace varneska
