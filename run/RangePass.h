#pragma once
// RangePass: the first scan of a plot run. It finds the smallest and the largest value and the
// Ratio the raster pass multiplies every value by; it draws nothing.
//
// PlotRun calls it once the file is open. It starts the scanner at position 1, so a text whose
// first character is a space (a sign column) gives an empty first token of value 0, which pulls
// Minimum down to 0. Minimum starts at 1000 and Maximum at 0 and only move outwards, so Maximum
// never falls below 0 and Minimum never rises above 1000: a file of values 1500 and 2000 is scaled
// as if 1000 were among them.
//
// Only the extremes matter, so every walk reads the value only of the tokens whose characters
// leave its ExtremesCheck unsure that they are within the extremes so far; the scale is that of
// reading every value, to the bit.
//
// For a host that needs every character reported in order, the scan reports each token's
// characters as it takes them. For one that does not (ScanOnWorkers), the text is cut where the
// walk is sure to pass and each part scanned on a worker of its own (PartScan), reading its part a
// piece at a time, while the calling thread reports how far the scan has come every few
// milliseconds; the scale is the same to the bit. The worker of the first part also follows the
// walk from position 2, which the raster pass takes, until it meets the walk from 1 (from there on
// the two are one walk), so the raster pass knows where its scan ends without reading the text once
// more. Where one worker scans the whole text and the settings ask for it, it keeps the values of
// the tokens the raster pass can show, so that the raster pass need not read the text at all.

#include <cstdint>

#include "run/DataText.h"
#include "run/Extremes.h"
#include "run/PlotHost.h"
#include "run/RasterValues.h"
#include "run/RunSettings.h"

namespace varneska {

struct PlotScale {
    double Minimum = 1000.0;
    double Maximum = 0.0;
    // (Maximum - Minimum) / 100; -10 when the text had no token at all.
    double Ratio = 0.0;
};

// The scale of a walk's extremes: the seeds, moved outwards by them, and the Ratio.
PlotScale ScaleOf(const Extremes& extremes);

// Scans text from position 1, reporting its characters to host. Where rasterEnd is given and the
// host needs no character in order, it is set to the last progress value the walk from position
// 2 reports (0 when that walk takes no character), where the raster pass ends; where rasterValues
// is given, it is filled as RasterValues says.
PlotScale RangePass(const DataText& text, PlotHost& host, const RunSettings& settings = {},
                    std::uint64_t* rasterEnd = nullptr, RasterValues* rasterValues = nullptr);

}  // namespace varneska
