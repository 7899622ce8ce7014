#pragma once
// RasterPass: the second scan of a plot run. It lays the tokens out 120 to a row and paints every
// cell of every other row as a grey box through the host's DrawCell.
//
// PlotRun calls it after ShowPlot. It starts the scanner at position 2, past the sign column of
// the first field, and reads the text in order on the calling thread, which paints. Row 0 holds the
// first 61 tokens (columns 60 to 120) and is never painted; rows 1, 3, 5, ... are painted, and each
// of their cells (2 pixels wide, from y = Row to Row + 1) also covers the skipped row below.
//
// A cell outside the area its host can show costs neither a value nor a call. Once the scan is
// past the last row that can show, there is nothing left to paint: a host that needs every
// character still has each token's characters reported; any other gets the progress moved on to
// where the scan ends, which the range pass found, in a few stretches, and nothing more is read.
// Where the range pass kept the values of every token that can show, it paints those and reads
// nothing at all.

#include <cstdint>

#include "run/DataText.h"
#include "run/PlotHost.h"
#include "run/RangePass.h"
#include "run/RasterValues.h"
#include "run/RunSettings.h"

namespace varneska {

// The grey of a cell: value * ratio * 255, truncated toward zero, then held to 0..255. Anything
// above 255, however large, is white; anything below 0, and a result that is not a number
// (0 * infinity), is black.
constexpr int GreyLevel(double value, double ratio) noexcept {
    const double g = value * ratio * 255.0;
    // Checked before converting, so no double-to-int conversion can be out of range; NaN fails
    // both comparisons and comes out black.
    if (!(g > 0.0)) {
        return 0;
    }
    if (g >= 255.0) {
        return 255;
    }
    return static_cast<int>(g);  // truncated toward zero: 124.95 is grey 124
}

static_assert(GreyLevel(7.0, 0.07) == 124 && GreyLevel(10.0, 1.0) == 255);
static_assert(GreyLevel(-1.0, 1.0) == 0 && GreyLevel(200.0, 2.0) == 255);

// The 32-bit colour of a grey: red in the low byte, then green, then blue, all equal.
constexpr std::uint32_t GreyColour(int grey) noexcept {
    return static_cast<std::uint32_t>(grey) * 0x010101u;
}

static_assert(GreyColour(0) == 0 && GreyColour(255) == 0xFFFFFFu && GreyColour(1) == 65793u);

// Paints the values the range pass kept of every token that can show (values.whole), as the
// scan would, and moves the progress on to end, where the scan would end: the raster pass of a
// text read once, and of a file whose values were kept.
void PaintKept(const RasterValues& values, const PlotScale& scale, PlotHost& host,
               std::uint64_t end);

// Scans text from position 2, reporting its characters to host, and calls host.DrawCell once
// per painted cell the host can show, in token order. end is the last progress value of the scan
// as the range pass found it, for a host that needs no character in order; values, what it kept.
void RasterPass(const DataText& text, const PlotScale& scale, PlotHost& host,
                const RunSettings& settings = {}, std::uint64_t end = 0,
                const RasterValues* values = nullptr);

}  // namespace varneska
