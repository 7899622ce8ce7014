#pragma once
// PartCuts: where the range pass cuts its text for its workers.
//
// ScanOnWorkers calls it before it starts them. The text is cut into `workers` even parts, each cut
// moved on to where the walks from it meet (TokenScanner::MeetingPoint), found on workers from the
// characters around the cut, while the calling thread calls whileWaiting every 2 ms. A cut where
// they do not meet soon is left out, and the part before it goes on to the next.

#include <cstdint>
#include <functional>
#include <vector>

#include "run/DataText.h"
#include "run/RunSettings.h"

namespace varneska {

// Where the parts of the walk from 1 begin, from 1 on, and just past the text.
std::vector<std::uint64_t> PartCuts(const DataText& text, unsigned workers,
                                    const RunSettings& settings,
                                    const std::function<void()>& whileWaiting);

}  // namespace varneska
