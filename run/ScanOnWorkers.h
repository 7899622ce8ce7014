#pragma once
// ScanOnWorkers: the range pass for a host that needs no character reported in order.
//
// RangePass calls it. The text is cut where the walk is sure to pass (PartCuts) and each part
// scanned on a worker of its own (PartScan), while the calling thread reports how far the scan has
// come every few milliseconds; combined in text order, the parts' extremes are those of one walk,
// to the bit. A text shorter than the settings' parallelFrom is scanned by one worker, or, where
// the settings ask for it, on the calling thread.

#include <cstddef>
#include <cstdint>

#include "run/DataText.h"
#include "run/Extremes.h"
#include "run/PlotHost.h"
#include "run/RasterValues.h"
#include "run/RunSettings.h"

namespace varneska {

// The extremes of the walk from 1 over text. rasterEnd is set to the last progress value of the
// walk from 2 (0 when it takes no character), where the raster pass ends. Where keptFor is given
// and one worker scans the whole text, it is filled with the values of up to most tokens of the
// walk from 2, as RasterValues says.
Extremes ScanOnWorkers(const DataText& text, PlotHost& host, const RunSettings& settings,
                       std::uint64_t& rasterEnd, RasterValues* keptFor, std::size_t most);

}  // namespace varneska
