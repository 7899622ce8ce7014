#pragma once
// RunSettings: how a plot run reads and divides its text. PlotRun takes the defaults; the command
// line's batch of pictures gives each run fewer workers, so that several files are plotted side by
// side, and has a short text read once; the tests and the fuzz target make the pieces and
// thresholds small, so that texts of a few bytes cross every edge a large file does.

#include <cstddef>
#include <cstdint>

#include "run/SimdLevel.h"

namespace varneska {

struct RunSettings {
    // Characters read at a time, by each worker and into the head.
    std::size_t piece = std::size_t{512} << 10;
    // Threads the range pass may scan on; 0 for one per core the process may use.
    unsigned workers = 0;
    // A text shorter than this is scanned by one worker: starting more costs more than they save.
    std::uint64_t parallelFrom = std::uint64_t{4} << 20;
    // Characters read at each cut of the text to find where the walks from it meet; a cut where
    // they do not meet within them is left out, and the worker before it scans on.
    std::size_t probe = std::size_t{64} << 10;
    // Whether a short file (below parallelFrom) is opened and scanned on the calling thread
    // itself, not on a worker it waits for: for a caller that handles no events (the command
    // line's runs, each on a thread of its own), starting a thread for a fraction of a
    // millisecond of work costs more than the work. A longer file is scanned on workers as ever,
    // with DoEvents every few milliseconds.
    bool shortOnCallingThread = false;
    // Whether a text the range pass reads in one walk keeps the values of the tokens the picture
    // shows, so that the raster pass paints them without reading the text again: for a caller
    // that plots many short files, whose second read is half the work. The windows read the text
    // twice, so that a file cut short between the passes is met where the raster pass reads it.
    bool keepValues = false;
    // Whether the range pass reads the value of every token, not only of those whose characters
    // leave it unsure they are within the extremes so far. The scale is the same to the bit
    // either way; the tests and the fuzz target read every value to hold the check to that.
    bool readEveryValue = false;
    // The instructions the range pass's workers find the spaces of their text with: the best the
    // processor has, unless the tests force a level.
    SimdLevel simd = SimdLevel::Best;

    // The workers to scan on, with 0 taken as every usable core.
    unsigned Workers() const noexcept;
};

// How many cores the process may run on.
unsigned UsableCores() noexcept;

}  // namespace varneska
