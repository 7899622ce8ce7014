#include "run/ScanOnWorkers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "run/KeptValues.h"
#include "run/PartCuts.h"
#include "run/PartScan.h"
#include "run/RangePart.h"
#include "run/WorkAside.h"

namespace varneska {

namespace {

// The most memory the workers' pieces take together, however many cores there are.
constexpr std::size_t kPiecesTogether = std::size_t{32} << 20;
// How far the workers step back for the calling thread: as many workers as cores, and the calling
// thread besides, which handles the windows' events and must win a core at once when it wakes.
constexpr int kWorkerNiceness = 10;

}  // namespace

Extremes ScanOnWorkers(const DataText& text, PlotHost& host, const RunSettings& settings,
                       std::uint64_t& rasterEnd, RasterValues* keptFor, std::size_t most) {
    const std::uint64_t length = text.Length();
    const unsigned workers = length < settings.parallelFrom ? 1 : std::max(1u, settings.Workers());
    const std::size_t pieceSize =
        std::max<std::size_t>(1, std::min(settings.piece, kPiecesTogether / workers));
    const std::function<void()> whileWaiting = [&host] { host.DoEvents(); };
    const std::vector<std::uint64_t> cuts = PartCuts(text, workers, settings, whileWaiting);
    const std::size_t count = cuts.size() - 1;
    const std::unique_ptr<RangePart[]> parts(new RangePart[count]);
    for (std::size_t k = 0; k < count; ++k) {
        parts[k].begin = cuts[k];
        parts[k].end = cuts[k + 1];
    }
    // One walk over the whole text has the raster pass's values in order: they are kept, as
    // many as it can show, in room for every token the text can have, which is one a character.
    KeptValues kept;
    if (count == 1 && keptFor != nullptr) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(most, length));
        keptFor->values = std::make_unique_for_overwrite<double[]>(room);
        kept = RasterValues::Room(keptFor->values.get(), room, host.ShownArea().width);
    }
    bool wentToTheEnd = false;
    const double* keptUpTo = nullptr;
    const auto scan = [&](std::size_t k, std::stop_token stop) {
        PartScan part(text, parts[k], pieceSize, !settings.readEveryValue, settings.simd,
                      std::move(stop));
        part.Run(k == 0, k == 0 ? kept : KeptValues{});
        if (k == 0) {
            wentToTheEnd = part.WentToTheEnd();
            keptUpTo = part.KeptUpTo();
        }
    };
    std::uint64_t reported = 0;
    if (count == 1 && settings.shortOnCallingThread && length < settings.parallelFrom) {
        scan(0, {});
    } else {
        WorkAside scans(count, [&](std::size_t k, std::stop_token stop) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNiceness);
            scan(k, std::move(stop));
        });
        // Meanwhile the calling thread keeps the windows live, and the progress moving.
        scans.AwaitAll([&] {
            std::uint64_t done = 0;
            for (std::size_t k = 0; k < count; ++k) {
                done += parts[k].done.load(std::memory_order_relaxed);
            }
            if (done > reported) {
                host.Progress(reported + 1, done);
                reported = done;
            } else {
                host.DoEvents();
            }
        });
    }
    Extremes extremes;
    std::uint64_t last = 0;
    for (std::size_t k = 0; k < count; ++k) {
        extremes.Take(parts[k].extremes);  // in text order, so equal values keep the first
        last = parts[k].lastTaken != 0 ? parts[k].lastTaken : last;
    }
    // The pass ends with the progress value of a scan character by character.
    if (last > reported) {
        host.Progress(reported + 1, last);
    }
    // Past where the walks met, the walk from 2 takes what the walk from 1 takes.
    rasterEnd = last > parts[0].rasterJoinsAt ? last : parts[0].rasterLastTaken;
    if (count == 1 && keptFor != nullptr) {
        keptFor->count =
            keptUpTo == nullptr ? 0 : static_cast<std::size_t>(keptUpTo - keptFor->values.get());
        keptFor->whole = keptUpTo != nullptr && (wentToTheEnd || keptFor->count == most);
    }
    return extremes;
}

}  // namespace varneska
