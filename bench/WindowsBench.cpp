// A whole run through the real windows beside the same run with a concrete host that only counts
// and numpy.loadtxt on the same file, in one sitting, plus how live the windows stay during the
// windowed run, its file read included: the delay before a posted event is handled (a stand-in
// for input, sent every 2 ms from another thread), the progress bar's repaints per second, and
// the peak memory above the start of the run. It also counts the major page faults of the windowed
// runs: code or data the system had pushed out of memory and had to read back from disk, which
// stops the window thread however the run is written; and it watches for pauses of the machine
// itself (MachinePauses), and lists each event that waited more than 16 ms with how much of the
// wait such a pause was.
//
//   varneska_bench_windows FILE [REPEATS] [--cold | --evict]
// --evict drops the file's own pages from the page cache before every windowed run, so the file
// comes off the disk while the program's code stays in memory (run it under an I/O limit to see a
// slow disk). --cold drops the whole page cache instead (root only), so the file comes off the
// disk. Runs on the platform Qt picks: the X server in DISPLAY, or offscreen without one.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/CountingHost.h"
#include "bench/Machine.h"
#include "bench/MachinePauses.h"
#include "bench/Numpy.h"
#include "bench/ProcessMemory.h"
#include "bench/WindowThreadHolds.h"
#include "run/PlotRun.h"
#include "windows/DisplayOptions.h"
#include "windows/Form1.h"
#include "windows/Form2.h"
#include "windows/ProgressBar.h"

namespace {

using Clock = std::chrono::steady_clock;

class StampedEvent : public QEvent {
public:
    static inline const auto kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    explicit StampedEvent(Clock::time_point at) : QEvent(kType), sent(at) {}
    Clock::time_point sent;
};

// Records how long each stamped event waited, counts the bar's repaints, and notes when the run
// has read its file: the first time the bar's maximum is the run's.
class Probe : public QObject {
public:
    // Every stamped event handled: in which windowed run, when it was sent, how long it waited,
    // and whether the run was still reading its file then.
    struct Handled {
        int run;
        Clock::time_point sent;
        double waitedMs;
        bool reading;
    };
    std::vector<Handled> handled;
    int run = 0;
    // Events sent before the run started waited for the benchmark's own setup, not for the run.
    Clock::time_point runStart{};
    int paints = 0;
    int paintsWhileScanning = 0;
    bool counting = false;
    const varneska::ProgressBar* bar = nullptr;
    varneska::bench::WindowThreadHolds* holds = nullptr;
    float runMax = 0.0f;
    Clock::time_point scanning{};

protected:
    void NoteScanning() {
        if (counting && scanning == Clock::time_point{} && bar->Max() == runMax) {
            scanning = Clock::now();
        }
    }
    bool event(QEvent* event) override {
        if (event->type() == StampedEvent::kType) {
            NoteScanning();
            holds->Handled();
            const auto* stamped = static_cast<StampedEvent*>(event);
            if (stamped->sent < runStart) {
                return true;
            }
            handled.push_back(
                {run, stamped->sent,
                 std::chrono::duration<double, std::milli>(Clock::now() - stamped->sent).count(),
                 scanning == Clock::time_point{}});
            return true;
        }
        return QObject::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (counting && event->type() == QEvent::Paint) {
            NoteScanning();
            ++paints;
            paintsWhileScanning += scanning != Clock::time_point{} ? 1 : 0;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The process's major page faults so far: the ones its threads waited on the disk for.
long MajorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_majflt;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS] [--cold | --evict]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    varneska::DisplayOptions::Apply();  // as the program does
    QApplication application(qtArgc, argv);
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    const int repeats = argc > 2 && argv[2][0] != '-' ? std::max(1, std::atoi(argv[2])) : 3;
    const bool dropAll = std::string(argv[argc - 1]) == "--cold";
    const bool evict = std::string(argv[argc - 1]) == "--evict";
    const bool cold = dropAll || evict;
    const std::string folder = path.parent_path().string();
    const std::string name = path.filename().string();
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    varneska::Form1 form1;
    form1.show();
    Probe probe;
    varneska::bench::WindowThreadHolds holds;
    probe.holds = &holds;
    probe.bar = form1.ProgressBar1();
    probe.runMax = static_cast<float>(std::filesystem::file_size(path)) + 20.0f;
    form1.ProgressBar1()->installEventFilter(&probe);
    QApplication::processEvents();

    double bestCounting = 1e300;
    double bestWindows = 1e300;
    double bestNumpy = 1e300;
    long peakExtraKb = 0;
    int paints = 0;
    double readSeconds = 0.0;
    double scanPaintsPerSecond = 0.0;
    long majorFaults = 0;
    // numpy's repeats first, so that the memory it takes and gives back does not stand between
    // our repeats; bench/first-run measures a run just after it.
    for (int i = 0; i < repeats && !cold; ++i) {
        const double numpy = varneska::bench::Numpy::LoadtxtSeconds(path.string());
        if (numpy > 0.0) {
            bestNumpy = std::min(bestNumpy, numpy);
        }
    }
    std::vector<Clock::time_point> runStarts;
    std::vector<Clock::time_point> runEnds;
    varneska::bench::MachinePauses machine;
    machine.Start();
    holds.Start();
    for (int i = 0; i < repeats; ++i) {
        if (!cold) {
            varneska::bench::CountingHost counting;
            const auto start = Clock::now();
            varneska::PlotRun(folder, name, counting);
            bestCounting =
                std::min(bestCounting, std::chrono::duration<double>(Clock::now() - start).count());
        } else if (dropAll) {
            ::sync();
            std::ofstream("/proc/sys/vm/drop_caches") << "3";
        } else {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }

        varneska::bench::ProcessMemory::ResetPeak();
        const long before = varneska::bench::ProcessMemory::Kilobytes("VmRSS:");
        std::atomic<bool> running = true;
        std::thread poster([&] {
            while (running.load()) {
                QCoreApplication::postEvent(&probe, new StampedEvent(Clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        form1.ProgressBar1()->SetMax(100.0f);  // as at the start, so the run's own maximum shows
        probe.scanning = {};
        probe.paintsWhileScanning = 0;
        probe.counting = true;
        holds.Watching(true);
        const int paintsBefore = probe.paints;
        const long faultsBefore = MajorFaults();
        const auto start = Clock::now();
        probe.run = i + 1;
        probe.runStart = start;
        runStarts.push_back(start);
        form1.PlotFile(QByteArray::fromStdString(folder), QByteArray::fromStdString(name));
        const auto end = Clock::now();
        runEnds.push_back(end);
        majorFaults += MajorFaults() - faultsBefore;
        const double took = std::chrono::duration<double>(end - start).count();
        probe.counting = false;
        holds.Watching(false);
        running = false;
        poster.join();
        QApplication::processEvents();
        peakExtraKb =
            std::max(peakExtraKb, varneska::bench::ProcessMemory::Kilobytes("VmHWM:") - before);
        if (took < bestWindows) {
            bestWindows = took;
            paints = probe.paints - paintsBefore;
            // The scan is seen to start at the first event handled with the run's maximum set.
            const bool seen = probe.scanning != Clock::time_point{};
            readSeconds = seen ? std::chrono::duration<double>(probe.scanning - start).count() : -1;
            scanPaintsPerSecond =
                seen ? probe.paintsWhileScanning /
                           std::chrono::duration<double>(end - probe.scanning).count()
                     : -1;
        }
    }
    machine.Stop();
    holds.Stop();
    if (form1.Plot() == nullptr) {
        std::fprintf(stderr, "the windowed run failed\n");
        return 1;
    }

    varneska::bench::Machine::Print();
    std::printf("platform        %s%s\n", qPrintable(QGuiApplication::platformName()),
                dropAll ? ", page cache dropped before every windowed run"
                : evict ? ", the file's pages evicted before every windowed run"
                        : "");
    std::printf("file            %s (%.1f MB)\n", path.c_str(), megabytes);
    std::printf("real windows    best of %d: %.3f s, %.1f MB/s\n", repeats, bestWindows,
                megabytes / bestWindows);
    if (!cold) {
        std::printf("counting host   best of %d: %.3f s, %.1f MB/s (the five operations only)\n",
                    repeats, bestCounting, megabytes / bestCounting);
        if (bestNumpy < 1e300) {
            std::printf("numpy.loadtxt   best of %d: %.3f s, %.1f MB/s\n", repeats, bestNumpy,
                        megabytes / bestNumpy);
            std::printf("ratio           real windows %.2fx numpy.loadtxt, counting host %.2fx\n",
                        bestNumpy / bestWindows, bestNumpy / bestCounting);
        } else {
            std::printf("numpy.loadtxt   skipped: /usr/bin/python3 with numpy is not installed\n");
        }
    }
    // A wait is also given less the longest pause of any core within it: what the window
    // thread may have been kept from by the program, not by the machine.
    std::vector<double> waits;
    std::vector<double> waitsBeyondPauses;
    for (const auto& event : probe.handled) {
        const auto handledAt =
            event.sent + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double, std::milli>(event.waitedMs));
        waits.push_back(event.waitedMs);
        waitsBeyondPauses.push_back(event.waitedMs - machine.LongestWithin(event.sent, handledAt));
    }
    std::printf(
        "event delay     %zu events: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
        waits.size(), Percentile(waits, 0.5), Percentile(waits, 0.99), Percentile(waits, 1.0));
    std::printf("                less the machine's pauses: 99th percentile %.2f ms, max %.2f ms\n",
                Percentile(waitsBeyondPauses, 0.99), Percentile(waitsBeyondPauses, 1.0));
    int pausesInRuns = 0;
    double longestPause = 0.0;
    for (const auto& pause : machine.Pauses()) {
        for (std::size_t k = 0; k < runStarts.size(); ++k) {
            if (pause.to > runStarts[k] && pause.from < runEnds[k]) {
                ++pausesInRuns;
                longestPause = std::max(longestPause, pause.Ms());
            }
        }
    }
    std::printf("machine pauses  %d on some core during the windowed runs, longest %.1f ms%s\n",
                pausesInRuns, longestPause,
                machine.AheadOfOthers() ? "" : " (watchers not ahead of other threads)");
    if (readSeconds >= 0) {
        std::printf("file read       about %.3f s of the fastest windowed run\n", readSeconds);
    } else {
        std::printf(
            "file read       not seen: no event was handled between the read and the end\n");
    }
    std::printf("progress bar    %d repaints in the fastest windowed run: %.0f a second", paints,
                paints / bestWindows);
    if (scanPaintsPerSecond >= 0) {
        std::printf(", %.0f a second once the file was read", scanPaintsPerSecond);
    }
    std::printf("\n");
    std::printf("peak memory     %.1f MB above the start of a windowed run (the text is %.1f MB)\n",
                static_cast<double>(peakExtraKb) * 1024.0 / 1e6, megabytes);
    // Each wait a user would feel, where in its run it came and what the machine did meanwhile.
    constexpr double kFeltMs = 16.0;
    for (std::size_t k = 0; k < probe.handled.size(); ++k) {
        const auto& event = probe.handled[k];
        if (event.waitedMs > kFeltMs && event.run >= 1) {
            const auto runStart = runStarts[static_cast<std::size_t>(event.run - 1)];
            std::printf(
                "slow event      run %d, sent at %.3f s (%s): waited %.1f ms, %.1f ms of "
                "it a machine pause\n",
                event.run, std::chrono::duration<double>(event.sent - runStart).count(),
                event.reading ? "reading" : "scanning", event.waitedMs,
                event.waitedMs - waitsBeyondPauses[k]);
            const auto handledAt =
                event.sent + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::milli>(event.waitedMs));
            if (const auto* hold = holds.Within(event.sent, handledAt); hold != nullptr) {
                varneska::bench::WindowThreadHolds::Print(*hold);
            }
        }
    }
    std::printf("page faults     %ld major ones in the windowed runs, each a wait for the disk\n",
                majorFaults);
    return 0;
}
