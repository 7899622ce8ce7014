// Whole runs through the real windows, beside numpy.loadtxt on the same file and the same run with
// a concrete host that only counts, in one sitting; and how live the windows stay during the
// windowed runs: the delay before an event posted every 2 ms from another thread is handled (a
// stand-in for the user's input), the progress bar's repaints a second, the peak memory above the
// start of a run, and the major page faults (a wait for the disk, whatever the code).
//
// The windowed runs come first after numpy's, so the first of them is a freshly started program's
// first run; the best of them is given beside it.
//
//   varneska_bench_windows FILE [REPEATS] [--cold] [--no-numpy] [--no-counting]
//
// --cold drops the page cache before every windowed run (root only), so the file comes off the
// disk; the counting host and numpy are then left out. --no-numpy and --no-counting leave either
// out for a script that takes turns with other commands one windowed run at a time. Runs on the
// platform Qt picks: the X server in DISPLAY, or offscreen without one.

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
#include "bench/Numpy.h"
#include "bench/ProcessMemory.h"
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

// Records how long each stamped event sent during a run waited, and counts the bar's repaints.
class Probe : public QObject {
public:
    std::vector<double> waitedMs;
    Clock::time_point runStart{};  // events sent before it waited for the benchmark's own setup
    bool counting = false;
    int paints = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == StampedEvent::kType) {
            const auto* stamped = static_cast<StampedEvent*>(event);
            if (counting && stamped->sent >= runStart) {
                waitedMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - stamped->sent)
                        .count());
            }
            return true;
        }
        return QObject::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        paints += counting && event->type() == QEvent::Paint ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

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
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS] [--cold] [--no-numpy] [--no-counting]\n",
                     argv[0]);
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
    bool cold = false;
    bool withNumpy = true;
    bool withCounting = true;
    for (int k = 2; k < argc; ++k) {
        const std::string word = argv[k];
        cold = cold || word == "--cold";
        withNumpy = withNumpy && word != "--no-numpy" && word != "--cold";
        withCounting = withCounting && word != "--no-counting" && word != "--cold";
    }
    const std::string folder = path.parent_path().string();
    const std::string name = path.filename().string();
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    // numpy's repeats first, so that the memory it takes and gives back does not stand between
    // the windowed runs.
    double bestNumpy = 1e300;
    for (int i = 0; i < repeats && withNumpy; ++i) {
        const double numpy = varneska::bench::Numpy::LoadtxtSeconds(path.string());
        bestNumpy = numpy > 0.0 ? std::min(bestNumpy, numpy) : bestNumpy;
    }

    varneska::Form1 form1;
    form1.show();
    Probe probe;
    form1.ProgressBar1()->installEventFilter(&probe);
    QApplication::processEvents();
    std::vector<double> windowed;
    long peakExtraKb = 0;
    long majorFaults = 0;
    int paintsOfBest = 0;
    for (int i = 0; i < repeats; ++i) {
        if (cold) {
            ::sync();
            std::ofstream("/proc/sys/vm/drop_caches") << "3";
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
        const int paintsBefore = probe.paints;
        const long faultsBefore = MajorFaults();
        const auto start = Clock::now();
        probe.runStart = start;
        probe.counting = true;
        form1.PlotFile(QByteArray::fromStdString(folder), QByteArray::fromStdString(name));
        const double took = Seconds(start, Clock::now());
        probe.counting = false;
        running = false;
        poster.join();
        QApplication::processEvents();
        majorFaults += MajorFaults() - faultsBefore;
        peakExtraKb =
            std::max(peakExtraKb, varneska::bench::ProcessMemory::Kilobytes("VmHWM:") - before);
        if (windowed.empty() || took < *std::min_element(windowed.begin(), windowed.end())) {
            paintsOfBest = probe.paints - paintsBefore;
        }
        windowed.push_back(took);
    }
    if (form1.Plot() == nullptr) {
        std::fprintf(stderr, "the windowed run failed\n");
        return 1;
    }
    double bestCounting = 1e300;
    for (int i = 0; i < repeats && withCounting; ++i) {
        varneska::bench::CountingHost counting;
        const auto start = Clock::now();
        varneska::PlotRun(folder, name, counting);
        bestCounting = std::min(bestCounting, Seconds(start, Clock::now()));
    }

    const double first = windowed.front();
    const double best = *std::min_element(windowed.begin(), windowed.end());
    varneska::bench::Machine::Print();
    std::printf("platform        %s, Qt %s%s\n", qPrintable(QGuiApplication::platformName()),
                qVersion(), cold ? ", page cache dropped before every windowed run" : "");
    std::printf("file            %s (%.1f MB)\n", path.c_str(), megabytes);
    std::printf("real windows    first run %.3f s, best of %d %.3f s, %.1f MB/s; every run:", first,
                repeats, best, megabytes / best);
    for (const double took : windowed) {
        std::printf(" %.3f", took);
    }
    std::printf("\n");
    if (withCounting) {
        std::printf("counting host   best of %d: %.3f s, %.1f MB/s (the five operations only)\n",
                    repeats, bestCounting, megabytes / bestCounting);
    }
    if (withNumpy && bestNumpy < 1e300) {
        std::printf("numpy.loadtxt   best of %d: %.3f s, %.1f MB/s\n", repeats, bestNumpy,
                    megabytes / bestNumpy);
        std::printf("ratio           real windows %.2fx numpy.loadtxt (first run %.2fx)\n",
                    bestNumpy / best, bestNumpy / first);
    } else if (withNumpy) {
        std::printf("numpy.loadtxt   skipped: /usr/bin/python3 with numpy is not installed\n");
    }
    if (withNumpy && withCounting && bestNumpy < 1e300) {
        std::printf("counting host   %.2fx numpy.loadtxt\n", bestNumpy / bestCounting);
    }
    std::printf(
        "event delay     %zu events: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms\n",
        probe.waitedMs.size(), Percentile(probe.waitedMs, 0.5), Percentile(probe.waitedMs, 0.99),
        Percentile(probe.waitedMs, 1.0));
    std::printf("progress bar    %d repaints in the fastest windowed run, %.0f a second\n",
                paintsOfBest, paintsOfBest / best);
    std::printf("peak memory     %.1f MB above the start of a windowed run (the file is %.1f MB)\n",
                static_cast<double>(peakExtraKb) * 1024.0 / 1e6, megabytes);
    std::printf("page faults     %ld major ones in the windowed runs, each a wait for the disk\n",
                majorFaults);
    return 0;
}
