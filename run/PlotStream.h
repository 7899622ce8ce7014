#pragma once
// PlotStream: the plot run of a text that comes once, in order: standard input, a pipe, or what a
// compressed file holds. The command line calls it where PlotRun would read a file twice.
//
// The text is read once, on a StreamReader's worker a few pieces ahead, and walked once on the
// calling thread: the range pass's walk from 1 and, beside it until the two meet, the raster
// pass's walk from 2, which keeps the values of the tokens the host can show. The raster pass then
// paints those (PaintKept). The text's length is known only at its end, so what depends on it
// waits for it: the last character is held back until the walk knows it is the last, and
// SetProgressMax comes after the range pass's progress, just before ShowPlot. Otherwise the host
// is called as by PlotRun. DoEvents may throw to stop it, as there; a wait for a silent pipe ends
// within a tenth of a second of the stop.
//
// It keeps a value for every token its host shows: the host's area must hold at most 2^16 tokens
// (the command line's pictures hold under 30,000).

#include "run/PlotHost.h"
#include "run/RunSettings.h"
#include "run/TextSource.h"

namespace varneska {

// Plots the text of source for host, reading it in pieces of settings.piece. Throws RunError from
// the source, and std::invalid_argument for a host whose area holds more tokens than it keeps.
void PlotStream(TextSource& source, PlotHost& host, const RunSettings& settings = {});

}  // namespace varneska
