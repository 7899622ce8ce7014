/*
 * Splits the text into parts for the workers. Probes on other threads each read a piece at an even
 * share of the length and ask TokenScanner where walks from there meet. The points that rise
 * strictly become cuts, from 1 to length + 1.
 */
#include "run/PartCuts.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "run/TokenScanner.h"
#include "run/WorkAside.h"

namespace varneska {

namespace {

// How far the walks from a cut may go before they must have met.
constexpr std::uint64_t kMostStepsToMeet = 4096;

}  // namespace

std::vector<std::uint64_t> PartCuts(const DataText& text, unsigned workers,
                                    const RunSettings& settings,
                                    const std::function<void()>& whileWaiting) {
    const std::uint64_t length = text.Length();
    std::vector<std::uint64_t> cuts{1};
    if (workers > 1) {
        std::vector<std::optional<std::uint64_t>> met(workers);
        WorkAside probes(workers - 1, [&](std::size_t k, const std::stop_token&) {
            // For length 1000 and four workers, the probes start at 251, 501 and 751; met[0] stays
            // empty.
            const std::uint64_t cut = 1 + length / workers * (k + 1);
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::size_t>(settings.probe, 1), length - cut + 1));
            const std::unique_ptr<char[]> bytes = text.NewPiece(size);
            text.Read(cut, bytes.get(), size);
            met[k + 1] =
                TokenScanner::MeetingPoint({bytes.get(), size}, cut, length, cut, kMostStepsToMeet);
        });
        probes.AwaitAll(whileWaiting);
        for (unsigned k = 1; k < workers; ++k) {
            // A point not past the last cut, or past the text, is dropped, so cuts strictly rise
            // and there may be fewer parts than workers.
            if (met[k] && *met[k] > cuts.back() && *met[k] <= length) {
                cuts.push_back(*met[k]);
            }
        }
    }
    cuts.push_back(length + 1);
    return cuts;
}

}  // namespace varneska
