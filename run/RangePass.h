#pragma once
// RangePass: the first scan of a plot run. It finds the smallest and the largest value and the
// Ratio the raster pass multiplies every value by; it draws nothing.
//
// PlotRun calls it once the text is read. It starts the scanner at position 1, so a text whose
// first character is a space (a sign column) gives an empty first token of value 0, which pulls
// Minimum down to 0. Minimum starts at 1000 and Maximum at 0 and only move outwards, so Maximum
// never falls below 0 and Minimum never rises above 1000: a file of values 1500 and 2000 is scaled
// as if 1000 were among them.
//
// For a host that needs every character reported in order, the scan reports each token's
// characters as it takes them. For one that does not, a long text is cut where the walk is sure
// to pass and scanned on every core the program may use, while the calling thread reports how far
// the scan has come every few milliseconds; the scale is the same to the bit.

#include <string_view>

#include "run/PlotHost.h"

namespace varneska {

struct PlotScale {
    double Minimum = 1000.0;
    double Maximum = 0.0;
    // (Maximum - Minimum) / 100; -10 when the text had no token at all.
    double Ratio = 0.0;
};

// Scans text from position 1, reporting its characters to host.
PlotScale RangePass(std::string_view text, PlotHost& host);
// The same on at most the given number of workers, whatever the machine has: for the tests.
PlotScale RangePass(std::string_view text, PlotHost& host, unsigned workers);

// The scale of text as one worker scans it, with no host: the tests compare it with the pass.
PlotScale RangeOf(std::string_view text);

// How many threads the range pass may scan on: the cores the process may run on.
unsigned UsableCores() noexcept;

}  // namespace varneska
