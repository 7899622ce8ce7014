#pragma once
// PlotHost: the windows as a plot run sees them.
//
// PlotRun calls SetProgressMax once, after the file is opened (PlotStream, whose text's length is
// known only at its end, once the range pass's progress has come). Both scans call DoEvents and
// SetProgressValue, in that order, for every character they take, so the windows stay live and the
// progress bar follows the scan. ShowPlot comes once, between the two scans, and DrawCell once per
// painted cell during the second scan. The main window implements the progress half; the plot
// window the drawing half.
//
// The scans hand their characters over in stretches, through Progress, whose own implementation
// makes exactly those per-character calls: a host with only the five operations sees every one of
// them. A host that can do with less says so and takes the stretches whole; the main window does,
// and so a run does for it only the work that shows. Likewise, cells that come with no other call
// between them may come together, through DrawCells, which calls DrawCell for each.
//
// The text is read as the scans reach it, on workers. While the calling thread awaits them (the
// file's open, a piece of text that has not come, the range pass's workers), it calls DoEvents
// every 2 ms: before the first call of the run's own while the file is opened, and between two
// characters' calls when a piece does not come at once.
//
// DoEvents may throw to abandon a run: the windows do so once the user has closed the last of
// them. The run is exception-neutral: it holds nothing that needs more than its destructors to
// let go (the open file, the pieces of text, the workers, which it stops and joins), catches
// nothing, and lets the exception reach whoever started it.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "run/FileIdentity.h"

namespace varneska {

class PlotHost {
public:
    virtual ~PlotHost() = default;
    virtual void SetProgressMax(float max) = 0;
    virtual void SetProgressValue(float value) = 0;
    virtual void DoEvents() = 0;
    virtual void ShowPlot() = 0;
    // colour is red + 256 * green + 65536 * blue.
    virtual void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) = 0;

    // The scan has taken the characters at positions first to last, in order: DoEvents, then
    // SetProgressValue(position), for each of them. A host that overrides it may do less, as
    // long as it handles the windows' events every fraction of a millisecond of scanning.
    virtual void Progress(std::uint64_t first, std::uint64_t last) {
        for (std::uint64_t position = first; position <= last; ++position) {
            DoEvents();
            // Through a signed integer: the conversion from a signed 64-bit integer to a float
            // is one instruction, the unsigned one a branch and two.
            SetProgressValue(static_cast<float>(static_cast<std::int64_t>(position)));
        }
    }

    // Cells one after another, with no other call between them: DrawCell for each, in order.
    // A host that overrides it paints them as those calls would, and saves a call for each.
    struct Cell {
        float x1, y1, x2, y2;
        std::uint32_t colour;
        bool operator==(const Cell&) const = default;
    };
    virtual void DrawCells(const Cell* cells, std::size_t count) {
        for (const Cell* cell = cells; cell != cells + count; ++cell) {
            DrawCell(cell->x1, cell->y1, cell->x2, cell->y2, cell->colour);
        }
    }

    // The pixels a cell can show on: a cell whose corner (x1, y1) lies at or beyond either edge
    // shows nothing, so the raster pass neither reads its value nor draws it. All, unless said.
    struct Area {
        std::uint64_t width = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t height = std::numeric_limits<std::uint64_t>::max();
    };
    virtual Area ShownArea() const { return {}; }

    // False for a host that does not need each character reported, in order, as the scan takes
    // it: the range pass then scans on every core while the calling thread reports how far it
    // has come every few milliseconds, and the raster pass, past the last row that can show,
    // moves the progress to where the scan ends in a few stretches. Each pass still ends with
    // the progress value of a scan character by character. True, unless said.
    virtual bool NeedsEveryCharacter() const { return true; }

    // The file the run reads, once it is open and before SetProgressMax. The windows have no use
    // for it; the command line checks against it that a picture does not replace its own data.
    virtual void Opened(const FileIdentity& /*file*/) {}
};

}  // namespace varneska
