#pragma once
// RangePart: one worker's part of the range pass's walk from 1, and what its scan found.
//
// ScanOnWorkers makes one for each cut of the text, PartScan fills it on its worker, and the
// calling thread reads how far each has come while it waits, then combines them in text order.

#include <atomic>
#include <cstdint>

#include "run/Extremes.h"

namespace varneska {

// One worker's part of the walk from 1: from a position the walk passes to the next such range.
struct RangePart {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    Extremes extremes;
    std::uint64_t lastTaken = 0;  // the walk's last progress value in the part; 0 for none
    // How far the scan has come, as lastTaken - begin: the parts' sum never passes the whole
    // walk's last progress value, so the calling thread can report it as it is.
    std::atomic<std::uint64_t> done{0};
    // The first part's only: where the raster pass's walk, from 2, joins the walk from 1, and
    // its last progress value before that.
    std::uint64_t rasterJoinsAt = 0;
    std::uint64_t rasterLastTaken = 0;
};

}  // namespace varneska
