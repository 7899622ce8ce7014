#pragma once
// KeptValues: where a walk of the range pass puts the values it keeps for the raster pass.
//
// ScanOnWorkers and PlotStream make the room, in the RasterValues of the run
// (RasterValues::Room), when one walk covers the whole text; that walk's PartScan or WalkValues
// keeps the values of the raster pass's walk there, in its order. The room also tells which of
// its places the raster pass paints from: only every other row of the picture is painted, so
// about half the places are never looked at, and a walk need not read the value of a token whose
// place is one of them (Pass) unless the extremes need it.

#include <cstddef>
#include <limits>

namespace varneska {

// The next free place in room made once, and the room's end. Nothing is kept where there is no
// room, nor once it is full.
struct KeptValues {
    double* next = nullptr;
    double* end = nullptr;
    // The places come in runs that take turns, painted and not: the current run is painted or
    // not, and has left places to go; each painted run after it is paintedRun long and each other
    // otherRun. Unless told otherwise, every place is painted.
    bool painted = true;
    std::size_t left = std::numeric_limits<std::size_t>::max();
    std::size_t paintedRun = 0;
    std::size_t otherRun = 0;

    void Keep(double value) noexcept {
        if (next != end) {
            *next++ = value;
            Step();
        }
    }
    // A place that is not painted, its value not read: it holds a NaN, which no grey is made of.
    void Pass() noexcept {
        if (next != end) {
            *next++ = std::numeric_limits<double>::quiet_NaN();
            Step();
        }
    }

private:
    void Step() noexcept {
        if (--left == 0) {
            painted = !painted;
            left = painted ? paintedRun : otherRun;
        }
    }
};

}  // namespace varneska
