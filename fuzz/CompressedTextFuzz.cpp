// Feeds arbitrary bytes to the command line's reader of compressed texts, under each format's name
// and behind its mark: the first byte chooses the format, the rest are the file, with the format's
// mark put before them where they lack it. What must hold: the reader ends in a text or in one of
// its errors (62 cut short, 51 damaged, 7 a window too large), never a crash, a hang or a read out
// of bounds; and where it ends in a text, the run that reads it once gives the scale, the shown
// cells and each pass's last progress value of a plain reading of that text, in pieces of a few
// characters (a few kilobytes, for a text past 64 KB). A text past a megabyte (a few bytes of zstd
// can promise gigabytes) is left there.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "run/PlotHost.h"
#include "run/PlotStream.h"
#include "run/RunError.h"
#include "tests/ReferenceRun.h"
#include "text/StreamText.h"
#include "text/TextFormat.h"

namespace {

using namespace varneska;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

constexpr std::size_t kMostText = std::size_t{1} << 20;

struct Format {
    TextFormat format;
    const char* ending;
    std::string_view mark;
};

const Format kFormats[] = {
    {TextFormat::Gzip, ".gz", std::string_view("\x1F\x8B\x08", 3)},
    {TextFormat::Zstd, ".zst", std::string_view("\x28\xB5\x2F\xFD", 4)},
    {TextFormat::Xz, ".xz",
     std::string_view("\xFD"
                      "7zXZ\0",
                      6)},
    {TextFormat::Bzip2, ".bz2", std::string_view("BZh9", 4)},
};

// A host as the command line's: stretches of progress, 240 x 240 pixels.
class StretchHost final : public PlotHost {
public:
    void SetProgressMax(float) override {}
    void SetProgressValue(float) override {}
    void DoEvents() override {}
    void ShowPlot() override {
        rangeEnd = last;
        last = 0;
    }
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override {
        cells.push_back({x1, y1, x2, y2, colour});
    }
    void Progress(std::uint64_t first, std::uint64_t to) override {
        Check(first <= to && to > last, "progress rises within a pass");
        last = to;
    }
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

    std::vector<Cell> cells;
    std::uint64_t rangeEnd = 0;
    std::uint64_t last = 0;
};

bool Expected(const RunError& error) {
    switch (error.GetCode()) {
        case RunError::Code::InputPastEnd:
        case RunError::Code::Internal:
        case RunError::Code::OutOfMemory:
            return true;
        default:
            return false;
    }
}

// The file of the format's name the inputs are written to, made once for the process.
const std::string& FileOf(const Format& format) {
    static std::string paths[std::size(kFormats)];
    std::string& path = paths[&format - kFormats];
    if (path.empty()) {
        path = "/tmp/varneska-fuzz-" + std::to_string(::getpid()) + format.ending;
        std::atexit([] {
            for (const std::string& made : paths) {
                if (!made.empty()) {
                    ::unlink(made.c_str());
                }
            }
        });
    }
    return path;
}

void Write(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0, "the input's file can be written");
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the input's file is written whole");
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Format& format = kFormats[data[0] % std::size(kFormats)];
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (FormatOfMark(bytes) != format.format) {
        bytes.insert(0, format.mark);
    }
    const std::string& path = FileOf(format);
    Write(path, bytes);

    // The text, read whole, or the error that ends it.
    std::string text;
    bool failed = false;
    try {
        const auto stream = StreamText::Open(path, nullptr);
        Check(stream != nullptr, "a file of the format's name and mark is read as compressed");
        std::vector<char> piece(4096);
        const std::stop_token none;
        for (std::size_t got; (got = stream->Read(piece.data(), piece.size(), none)) != 0;) {
            text.append(piece.data(), got);
            if (text.size() > kMostText) {
                return 0;
            }
        }
    } catch (const RunError& error) {
        Check(Expected(error), "a damaged text fails with 62, 51 or 7");
        failed = true;
    }

    // The run that reads it once, in pieces of a few characters.
    RunSettings settings;
    settings.piece = text.size() > (std::size_t{64} << 10) ? 4096 : 1 + size % 61;
    StretchHost host;
    try {
        const auto stream = StreamText::Open(path, nullptr);
        PlotStream(*stream, host, settings);
        Check(!failed, "the run reads what the reader could not");
    } catch (const RunError& error) {
        Check(failed && Expected(error), "the run fails as the reader did");
        return 0;
    }
    const test::Reference reference = test::ReferenceRun(text);
    Check(host.rangeEnd == reference.rangeEnd, "the range pass ends where a plain reading does");
    Check(host.last == reference.rasterEnd, "the raster pass ends where a plain reading does");
    Check(host.cells == test::ShownCells(reference.cells), "the cells are a plain reading's");
    return 0;
}
