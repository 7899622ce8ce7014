/*
 * Turns the walk from 1's extremes into a PlotScale and chooses how that walk runs: in order on
 * the calling thread, reporting each token's characters, for a host that needs every character, or
 * split over workers by ScanOnWorkers otherwise.
 */
#include "run/RangePass.h"

#include <cstddef>
#include <string_view>

#include "run/Extremes.h"
#include "run/RasterValues.h"
#include "run/ScanOnWorkers.h"
#include "run/TextWalk.h"
#include "run/TokenScanner.h"
#include "run/WalkValues.h"

namespace varneska {

PlotScale ScaleOf(const Extremes& extremes) {
    PlotScale scale;
    // The seeds only move outwards: extremes of 1500 and 2000 give Minimum 1000, Maximum 2000 and
    // Ratio 10.
    if (extremes.minimum < scale.Minimum) {
        scale.Minimum = extremes.minimum;
    }
    if (extremes.maximum > scale.Maximum) {
        scale.Maximum = extremes.maximum;
    }
    scale.Ratio = (scale.Maximum - scale.Minimum) / 100.0;
    return scale;
}

namespace {

using Cut = TokenScanner::Cut;

// The most values kept for the raster pass: a host that shows more rows than they fill has its
// raster pass read the text again.
constexpr std::uint64_t kMostKept = std::uint64_t{1} << 16;

// The walk from 1, in order, on the calling thread.
Extremes ScanInOrder(const DataText& text, PlotHost& host, const RunSettings& settings) {
    TextWalk walk(text, 1, settings.piece, [&host] { host.DoEvents(); });
    WalkValues values(!settings.readEveryValue);
    std::string_view chars;
    for (;;) {
        const Cut cut = walk.Next(chars);
        if (cut == Cut::End) {
            return values.extremes;
        }
        const std::uint64_t from = walk.Scanner().CharsStart();
        // A cut with no new characters moves no progress on.
        if (!chars.empty()) {
            host.Progress(from + 1, from + chars.size());
        }
        values.Take(cut, chars, walk.Scanner());
    }
}

}  // namespace

PlotScale RangePass(const DataText& text, PlotHost& host, const RunSettings& settings,
                    std::uint64_t* rasterEnd, RasterValues* rasterValues) {
    // On this path rasterEnd and rasterValues are left untouched.
    if (host.NeedsEveryCharacter()) {
        return ScaleOf(ScanInOrder(text, host, settings));
    }
    const std::uint64_t most = RasterValues::TokensInRows(host.ShownArea().height);
    // Too many rows to keep, or settings not asking, so nothing is kept and RasterPass reads the
    // text again.
    if (most > kMostKept || !settings.keepValues) {
        rasterValues = nullptr;
    }
    std::uint64_t end = 0;
    const PlotScale scale = ScaleOf(
        ScanOnWorkers(text, host, settings, end, rasterValues, static_cast<std::size_t>(most)));
    if (rasterEnd != nullptr) {
        *rasterEnd = end;
    }
    return scale;
}

}  // namespace varneska
