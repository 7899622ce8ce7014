#include "run/RasterPass.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "run/NumberReader.h"
#include "run/TextWalk.h"
#include "run/Val.h"

namespace varneska {

namespace {

using Cut = TokenScanner::Cut;

// The most characters one stretch of the progress moved on past the picture covers.
constexpr std::uint64_t kMostStretch = std::uint64_t{1} << 20;

// Where the tokens go, one after another: from column 60 of row 0, then 120 to a row, every
// other row painted.
class Layout {
public:
    explicit Layout(PlotHost::Area area) noexcept : m_area(area) {}

    // A token begins: its place is known before its characters are read. False when its row lies
    // at or below the last row the host shows.
    bool Begin() noexcept {
        if (m_column == RasterValues::kRowTokens + 1) {
            m_column = 1;
            ++m_row;
            m_painted = !m_painted;  // row 0 is not painted; the toggle flips at every wrap
        }
        return m_row < m_area.height;
    }
    // The token begun is painted where the host can show it.
    bool Shows() const noexcept {
        return m_painted && m_row < m_area.height && 2 * m_column < m_area.width;
    }
    void Paint(PlotHost& host, double value, double ratio) const {
        const auto x = static_cast<float>(2 * m_column);
        const auto y = static_cast<float>(m_row);
        host.DrawCell(x, y, x + 2.0f, y + 1.0f, GreyColour(GreyLevel(value, ratio)));
    }
    void End() noexcept { ++m_column; }

private:
    const PlotHost::Area m_area;
    std::uint64_t m_column = RasterValues::kRowTokens / 2;
    std::uint64_t m_row = 0;
    bool m_painted = false;
};

// Moves the progress on from reported to end, in stretches.
void ProgressTo(PlotHost& host, std::uint64_t reported, std::uint64_t end) {
    for (std::uint64_t from = reported + 1; from <= end; from += kMostStretch) {
        host.Progress(from, std::min(end, from + kMostStretch - 1));
    }
}

// Paints the rows that show of the tokens whose values the range pass kept, as the walk would:
// the odd rows, each from column 1. Nothing comes between the cells, so they go to the host a
// row at a time.
void PaintRows(PlotHost& host, std::span<const double> values, double ratio, PlotHost::Area area) {
    constexpr std::uint64_t kColumns = RasterValues::kRowTokens;
    const std::uint64_t shownColumns = RasterValues::ShownColumns(area.width);
    std::array<PlotHost::Cell, kColumns> cells{};
    for (std::uint64_t row = 1; row < area.height; row += 2) {
        // Row 0 holds the first 61 tokens; each row after it 120.
        const std::uint64_t first = RasterValues::TokensInRows(row);
        if (first >= values.size()) {
            return;
        }
        const auto count = static_cast<std::size_t>(std::min(shownColumns, values.size() - first));
        for (std::size_t k = 0; k < count; ++k) {
            const auto x = static_cast<float>(2 * (k + 1));
            const auto y = static_cast<float>(row);
            cells[k] = {x, y, x + 2.0f, y + 1.0f, GreyColour(GreyLevel(values[first + k], ratio))};
        }
        if (count > 0) {
            host.DrawCells(cells.data(), count);
        }
    }
}

}  // namespace

void PaintKept(const RasterValues& values, const PlotScale& scale, PlotHost& host,
               std::uint64_t end) {
    PaintRows(host, values.Values(), scale.Ratio, host.ShownArea());
    ProgressTo(host, 0, end);
}

void RasterPass(const DataText& text, const PlotScale& scale, PlotHost& host,
                const RunSettings& settings, std::uint64_t end, const RasterValues* values) {
    const PlotHost::Area area = host.ShownArea();
    Layout layout(area);
    if (values != nullptr && values->whole) {
        // The range pass read every token that can show: nothing is read again.
        PaintKept(*values, scale, host, end);
        return;
    }
    const bool everyCharacter = host.NeedsEveryCharacter();
    bool shows = false;  // the token being read is painted where the host can show it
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
            if (!layout.Begin() && !everyCharacter) {
                // Nothing below can show: the progress goes on to where the scan ends.
                walk.Stop();
                ProgressTo(host, reported, end);
                return;
            }
            shows = layout.Shows();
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
            if (cut == Cut::Whole) {
                layout.Paint(host, Val(chars, walk.Scanner().WindowEnd()), scale.Ratio);
            } else {
                number.Take(chars);
                layout.Paint(host, number.Value(), scale.Ratio);
            }
        }
        layout.End();
    }
}

}  // namespace varneska
