// Times whole plot runs (read, range pass, raster pass, every host call) over a data file with two
// hosts: one with only the five operations, which counts every call and gets every character as
// two virtual calls, and one as the main window is, which takes the progress in stretches, shows
// 240 x 240 pixels and needs no character in order, so the range pass scans on every core.
// numpy.loadtxt reads the same file in the same sitting, all its repeats first, so that the memory
// it takes and gives back does not stand between our repeats.
//
//   varneska_bench_run FILE [REPEATS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/CountingHost.h"
#include "bench/Machine.h"
#include "bench/Numpy.h"
#include "bench/ProcessMemory.h"
#include "run/PlotRun.h"

namespace {

using varneska::bench::CountingHost;
using varneska::bench::StretchHost;

template <class Run>
double Seconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string folder = path.parent_path().string();
    const std::string name = path.filename().string();
    const double megabytes = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    double bestStretches = 1e300;
    double bestEveryCharacter = 1e300;
    double bestNumpy = 1e300;
    long peakExtraKb = 0;
    StretchHost stretches;
    CountingHost everyCharacter;
    for (int i = 0; i < repeats; ++i) {
        const double numpy = varneska::bench::Numpy::LoadtxtSeconds(path.string());
        if (numpy > 0.0) {
            bestNumpy = std::min(bestNumpy, numpy);
        }
    }
    for (int i = 0; i < repeats; ++i) {
        stretches = StretchHost{};
        varneska::bench::ProcessMemory::ResetPeak();
        const long before = varneska::bench::ProcessMemory::Kilobytes("VmRSS:");
        bestStretches =
            std::min(bestStretches, Seconds([&] { varneska::PlotRun(folder, name, stretches); }));
        peakExtraKb =
            std::max(peakExtraKb, varneska::bench::ProcessMemory::Kilobytes("VmHWM:") - before);

        everyCharacter = CountingHost{};
        bestEveryCharacter = std::min(
            bestEveryCharacter, Seconds([&] { varneska::PlotRun(folder, name, everyCharacter); }));
    }
    // The calls from the maximum on are the run's own; each host must end where the other does.
    if (stretches.lastValue != everyCharacter.lastValue || stretches.shows != 1 ||
        everyCharacter.shows != 1 || stretches.cells > everyCharacter.cells) {
        std::fprintf(stderr, "the two hosts' runs did not end alike\n");
        return 1;
    }

    varneska::bench::Machine::Print();
    std::printf("file            %s (%.1f MB)\n", path.c_str(), megabytes);
    std::printf(
        "calls           every character: %llu DoEvents, %llu progress values, %llu cells;"
        " stretches: %llu, %llu DoEvents, %llu cells\n",
        static_cast<unsigned long long>(everyCharacter.events),
        static_cast<unsigned long long>(everyCharacter.values),
        static_cast<unsigned long long>(everyCharacter.cells),
        static_cast<unsigned long long>(stretches.stretches),
        static_cast<unsigned long long>(stretches.events),
        static_cast<unsigned long long>(stretches.cells));
    std::printf("stretches       best of %d: %.3f s, %.1f MB/s (a host as the main window is)\n",
                repeats, bestStretches, megabytes / bestStretches);
    std::printf("every character best of %d: %.3f s, %.1f MB/s (the five operations only)\n",
                repeats, bestEveryCharacter, megabytes / bestEveryCharacter);
    std::printf("peak memory     %.1f MB above the start of a run (the file is %.1f MB)\n",
                static_cast<double>(peakExtraKb) * 1024.0 / 1e6, megabytes);
    if (bestNumpy < 1e300) {
        std::printf("numpy.loadtxt   best of %d: %.3f s, %.1f MB/s\n", repeats, bestNumpy,
                    megabytes / bestNumpy);
        std::printf("ratio           stretches %.2fx numpy.loadtxt, every character %.2fx\n",
                    bestNumpy / bestStretches, bestNumpy / bestEveryCharacter);
    } else {
        std::printf("numpy.loadtxt   skipped: /usr/bin/python3 with numpy is not installed\n");
    }
    return 0;
}
