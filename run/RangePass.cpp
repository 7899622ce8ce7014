#include "run/RangePass.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "run/TokenScanner.h"
#include "run/Val.h"

namespace varneska {

namespace {

// The smallest and largest value seen, each the first of equal ones (0 before -0), as the strict
// tests of the pass keep them; combined in text order they give what one scan gives.
struct Extremes {
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();

    void Take(double value) noexcept {
        // Two independent strict tests: one token may set both.
        if (value < minimum) {
            minimum = value;
        }
        if (value > maximum) {
            maximum = value;
        }
    }
    void Take(const Extremes& later) noexcept {
        if (later.minimum < minimum) {
            minimum = later.minimum;
        }
        if (later.maximum > maximum) {
            maximum = later.maximum;
        }
    }
};

PlotScale ScaleOf(const Extremes& extremes) {
    PlotScale scale;
    if (extremes.minimum < scale.Minimum) {
        scale.Minimum = extremes.minimum;
    }
    if (extremes.maximum > scale.Maximum) {
        scale.Maximum = extremes.maximum;
    }
    scale.Ratio = (scale.Maximum - scale.Minimum) / 100.0;
    return scale;
}

// Below this a text is scanned on the calling thread: starting workers costs more.
constexpr std::size_t kParallelFrom = std::size_t{4} << 20;
// How far the walks from a cut may go before they must have met.
constexpr std::uint64_t kMostStepsToMeet = 4096;
// How often a worker tells how far it has come, and looks whether it is to stop.
constexpr std::uint64_t kReportEvery = std::uint64_t{1} << 16;
constexpr auto kCallEvery = std::chrono::milliseconds(2);
// How far the workers step back for the calling thread.
constexpr int kWorkerNiceness = 10;

Extremes ScanInOrder(std::string_view text, PlotHost& host) {
    const char* const textEnd = text.data() + text.size();
    Extremes extremes;
    TokenScanner scanner(text, 1);
    std::string_view token;
    while (scanner.Next(token)) {
        if (!token.empty()) {
            host.Progress(scanner.TokenStart() + 1, scanner.TokenStart() + token.size());
        }
        extremes.Take(Val(token, textEnd));
    }
    return extremes;
}

// One worker's part of the walk: from a position the walk passes to the next such one.
struct Part {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    Extremes extremes;
    std::atomic<std::uint64_t> done{0};  // characters of the part scanned so far
};

Extremes ScanOnEveryCore(std::string_view text, PlotHost& host, unsigned cores) {
    const std::uint64_t length = text.size();
    const char* const textEnd = text.data() + text.size();
    // The walk starts at 1 and ends just past the text; in between it is cut where the walks
    // from the cut meet, which the walk from 1 passes. A cut where they do not meet soon is left
    // out, and its neighbour scans on.
    std::vector<std::uint64_t> cuts{1};
    for (unsigned k = 1; k < cores; ++k) {
        const auto met = TokenScanner::MeetingPoint(text, 1 + length * k / cores, kMostStepsToMeet);
        if (met && *met > cuts.back() && *met <= length) {
            cuts.push_back(*met);
        }
    }
    cuts.push_back(length + 1);
    const std::size_t count = cuts.size() - 1;
    const std::unique_ptr<Part[]> parts(new Part[count]);
    for (std::size_t k = 0; k < count; ++k) {
        parts[k].begin = cuts[k];
        parts[k].end = cuts[k + 1];
    }
    // Where the walk's progress ends, known before it: the value the pass must end with.
    const std::uint64_t last = TokenScanner::LastTaken(text, 1);

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable partDone;
    std::size_t finished = 0;  // guarded by mutex; a part's extremes are its worker's until then
    {
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            workers.emplace_back([&, part = &parts[k]] {
                // As many workers as cores, and the calling thread besides, which handles the
                // windows' events: it must win a core at once when it wakes, so the workers
                // give way to it.
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNiceness);
                TokenScanner scanner(text, part->begin);
                std::string_view token;
                std::uint64_t reportAt = part->begin + kReportEvery;
                Extremes extremes;
                // The walk lands on the next part's beginning exactly: it is on every walk.
                while (scanner.Position() < part->end && scanner.Next(token)) {
                    extremes.Take(Val(token, textEnd));
                    if (scanner.Position() >= reportAt) {
                        part->done.store(scanner.Position() - part->begin,
                                         std::memory_order_relaxed);
                        reportAt = scanner.Position() + kReportEvery;
                        if (stop.load(std::memory_order_relaxed)) {
                            break;
                        }
                    }
                }
                part->extremes = extremes;
                part->done.store(part->end - part->begin, std::memory_order_relaxed);
                const std::lock_guard lock(mutex);
                ++finished;
                partDone.notify_one();
            });
        }
        // Meanwhile the calling thread keeps the windows live, and the progress moving, every few
        // milliseconds. What the host throws stops the workers, and the jthreads join them.
        std::uint64_t reported = 0;
        std::unique_lock lock(mutex);
        while (!partDone.wait_for(lock, kCallEvery, [&] { return finished == count; })) {
            lock.unlock();
            std::uint64_t done = 0;
            for (std::size_t k = 0; k < count; ++k) {
                done += parts[k].done.load(std::memory_order_relaxed);
            }
            const std::uint64_t position = std::min(done, last);
            try {
                if (position > reported) {
                    host.Progress(reported + 1, position);
                    reported = position;
                } else {
                    host.DoEvents();
                }
            } catch (...) {
                stop = true;
                throw;
            }
            lock.lock();
        }
        lock.unlock();
        if (last > reported) {
            host.Progress(reported + 1, last);
        }
    }
    Extremes extremes;
    for (std::size_t k = 0; k < count; ++k) {
        extremes.Take(parts[k].extremes);  // in text order, so equal values keep the first
    }
    return extremes;
}

}  // namespace

unsigned UsableCores() noexcept {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
}

PlotScale RangePass(std::string_view text, PlotHost& host) {
    return RangePass(text, host, UsableCores());
}

PlotScale RangePass(std::string_view text, PlotHost& host, unsigned workers) {
    if (host.NeedsEveryCharacter() || text.size() < kParallelFrom || workers < 2) {
        return ScaleOf(ScanInOrder(text, host));
    }
    return ScaleOf(ScanOnEveryCore(text, host, workers));
}

PlotScale RangeOf(std::string_view text) {
    const char* const textEnd = text.data() + text.size();
    Extremes extremes;
    TokenScanner scanner(text, 1);
    std::string_view token;
    while (scanner.Next(token)) {
        extremes.Take(Val(token, textEnd));
    }
    return ScaleOf(extremes);
}

}  // namespace varneska
