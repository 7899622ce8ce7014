#pragma once
// KeptValues: where a walk of the range pass puts the values it keeps for the raster pass.
//
// ScanOnWorkers makes the room, in the RasterValues of the run, when one worker walks the whole
// text; that worker's PartScan keeps the values of the raster pass's walk there, in its order.

namespace varneska {

// The next free place in room made once, and the room's end. Nothing is kept where there is no
// room, nor once it is full.
struct KeptValues {
    double* next = nullptr;
    double* end = nullptr;

    void Keep(double value) noexcept {
        if (next != end) {
            *next++ = value;
        }
    }
};

}  // namespace varneska
