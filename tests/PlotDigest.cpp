// Plots a file as the main window would (the progress in stretches, a picture of 240 x 240
// pixels, no character needed in order) and prints what the run gave, so that two runs of it can
// be compared from a script: the painted cells as a count and a digest, each pass's last progress
// value, and, on a line of its own, the most memory the process held above what it held before the
// run. tests/memory-limit.sh runs it inside a memory cgroup and outside. A compressed file (or a
// pipe) is read once, as the command line reads it.
//
//   varneska_plot_digest FILE

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "run/PlotRun.h"
#include "run/PlotStream.h"
#include "run/RunError.h"
#include "text/StreamText.h"

namespace {

long Kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

class DigestHost final : public varneska::PlotHost {
public:
    void SetProgressMax(float) override {}
    void SetProgressValue(float) override {}
    void DoEvents() override {}
    void ShowPlot() override {
        rangeEnd = last;
        last = 0;
    }
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override {
        for (const float coordinate : {x1, y1, x2, y2}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &coordinate, sizeof bits);
            Mix(bits);
        }
        Mix(colour);
        ++cells;
    }
    void Progress(std::uint64_t, std::uint64_t to) override { last = to; }
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

    std::uint64_t digest = 0xCBF29CE484222325u;
    std::uint64_t cells = 0;
    std::uint64_t rangeEnd = 0;
    std::uint64_t last = 0;

private:
    void Mix(std::uint32_t value) { digest = (digest ^ value) * 0x100000001B3u; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::filesystem::path path = std::filesystem::absolute(argv[1]);
    DigestHost host;
    const long before = Kilobytes("VmRSS:");
    try {
        if (const auto stream = varneska::StreamText::Open(path.string(), nullptr)) {
            varneska::PlotStream(*stream, host);
        } else {
            varneska::PlotRun(path.parent_path().string(), path.filename().string(), host);
        }
    } catch (const varneska::RunError& error) {
        std::printf("error %d: %s\n", error.Number(), error.what());
        return 1;
    }
    std::printf(
        "picture %llu cells, digest %016llx, passes end at %llu and %llu\n",
        static_cast<unsigned long long>(host.cells), static_cast<unsigned long long>(host.digest),
        static_cast<unsigned long long>(host.rangeEnd), static_cast<unsigned long long>(host.last));
    std::printf("memory %ld\n", Kilobytes("VmHWM:") - before);
    return 0;
}
