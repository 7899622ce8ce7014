// Feeds arbitrary bytes through whole plot runs of a real file (a memory file) and checks what must
// hold for any text: the scanner, over the whole text or over windows of it, agrees with the
// literal character walk it is built from; a host with the five operations gets every call of the
// plain run of the text in memory; every progress report rises within its pass and stays within
// the text, the plot is shown once between the passes, and every cell is a grey of 0..255 in its
// place of the layout; and a host that takes the progress in stretches, shows 240 x 240 pixels and
// needs no character in order ends each pass at the same progress value and gets the same cells it
// can show, its workers walking on block masks at each level of instructions, and so does a run of
// the text read once, as from a pipe. The runs read the
// text in pieces of a few to a few hundred characters and scan it on 2 to 7 workers, the values of
// a single walk kept or read again, a short text opened and scanned on the calling thread or on a
// worker, so a short input crosses pieces, cuts and workers as a long file does. Where the walks
// from any cut meet, the walks from 1 and from 2 pass. The range pass, which reads only the values
// its check is unsure of, gives the scale of reading every value to the bit, in order and on
// workers, and a token the check finds within the extremes so far moves neither; its register and
// its plain reading agree on every token. The corpus holds texts of some 60 KB, whose raster pass
// stops at the last row a host shows.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "run/DataText.h"
#include "run/ExtremesCheck.h"
#include "run/PlotRun.h"
#include "run/PlotStream.h"
#include "run/TextSource.h"
#include "run/TokenScanner.h"
#include "run/Val.h"
#include "tests/RecordingHost.h"
#include "tests/ReferenceRun.h"
#include "tests/TextFile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) {
        Fail(what);
    }
}

struct Walk {
    std::vector<std::string> tokens;
    std::vector<std::uint64_t> positions;
};

// The character walk with one look-behind character, one character at a time.
Walk LiteralWalk(std::string_view text, std::uint64_t start) {
    Walk walk;
    for (const varneska::test::LiteralToken& token : varneska::test::LiteralWalk(text, start)) {
        for (std::uint64_t i = 1; i <= token.chars.size(); ++i) {
            walk.positions.push_back(token.start + i);
        }
        walk.tokens.push_back(token.chars);
    }
    return walk;
}

Walk ScannerWalk(std::string_view text, std::uint64_t start) {
    Walk walk;
    varneska::TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token) == varneska::TokenScanner::Cut::Whole) {
        for (std::uint64_t i = 1; i <= token.size(); ++i) {
            walk.positions.push_back(scanner.TokenStart() + i);
        }
        walk.tokens.emplace_back(token);
        Check(!std::isnan(varneska::Val(token)), "Val gives a number");
    }
    return walk;
}

// The walk with the text in windows of windowSize characters, one after another, the parts of a
// token that runs past its window joined.
Walk WindowedWalk(std::string_view text, std::uint64_t start, std::size_t windowSize) {
    using Cut = varneska::TokenScanner::Cut;
    Walk walk;
    varneska::TokenScanner scanner(text.size(), start);
    std::uint64_t next = 1;
    std::string token;
    std::string_view chars;
    for (;;) {
        const Cut cut = scanner.Next(chars);
        if (cut == Cut::End) {
            return walk;
        }
        if (cut == Cut::NeedWindow) {
            while (next + windowSize <= scanner.Position()) {
                next += windowSize;
            }
            Check(next <= text.size(), "the walk needs no window past the text");
            scanner.SetWindow(text.substr(next - 1, windowSize), next);
            next += windowSize;
            continue;
        }
        if (cut == Cut::Whole || cut == Cut::First) {
            token.clear();
        }
        for (std::uint64_t i = 1; i <= chars.size(); ++i) {
            walk.positions.push_back(scanner.CharsStart() + i);
        }
        token += chars;
        if (cut == Cut::Whole || cut == Cut::Last) {
            walk.tokens.push_back(token);
        }
    }
}

// Whether the walk from start stands at position at some point.
bool OnWalk(std::string_view text, std::uint64_t start, std::uint64_t position) {
    varneska::TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token) == varneska::TokenScanner::Cut::Whole) {
        if (scanner.TokenStart() == position) {
            return true;
        }
    }
    return scanner.Position() == position;
}

struct CellAt {
    float x1, y1;
    std::uint32_t colour;
    bool operator==(const CellAt&) const = default;
};

// A host as the main window is: the progress in stretches, 240 x 240 pixels, no character needed
// in order.
class StretchHost : public varneska::PlotHost {
public:
    void SetProgressMax(float) override {}
    void SetProgressValue(float value) override { lastValue = value; }
    void DoEvents() override {}
    void ShowPlot() override {
        rangeEnd = lastValue;
        lastValue = 0.0f;  // the raster pass starts over
    }
    void DrawCell(float x1, float y1, float, float, std::uint32_t colour) override {
        cells.push_back({x1, y1, colour});
    }
    void Progress(std::uint64_t first, std::uint64_t last) override {
        Check(first <= last && static_cast<float>(last) > lastValue, "stretches rise");
        lastValue = static_cast<float>(last);
    }
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

    float lastValue = 0.0f;
    float rangeEnd = 0.0f;
    std::vector<CellAt> cells;
};

// The text as a pipe gives it: once, in reads whose sizes follow neither the pieces nor the tokens.
class PipedText final : public varneska::TextSource {
public:
    explicit PipedText(std::string_view text) : m_text(text) {}
    std::size_t Read(char* bytes, std::size_t size, const std::stop_token&) override {
        const std::size_t count = std::min({size, m_text.size() - m_at, 1 + m_at % 97});
        std::memcpy(bytes, m_text.data() + m_at, count);
        m_at += count;
        return count;
    }
    const std::string& Path() const noexcept override { return m_path; }
    varneska::FileIdentity Identity() const noexcept override { return {}; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::string m_path = "-";
};

class PropertyHost : public varneska::PlotHost {
public:
    explicit PropertyHost(std::uint64_t length) : m_length(static_cast<float>(length)) {}

    void SetProgressMax(float max) override {
        Check(m_calls == 0, "the maximum is set first");
        Check(max == m_length + 20.0f, "the maximum is the length plus 20");
        ++m_calls;
    }
    void DoEvents() override {
        // Also while the run opens its file and awaits a piece of its text, alone, so several
        // may come in a row, and before the maximum.
        m_eventsPending = true;
    }
    void SetProgressValue(float value) override {
        Check(m_eventsPending, "DoEvents comes before every progress value");
        m_eventsPending = false;
        Check(value > m_lastValue, "progress rises within a pass");
        Check(value >= (m_shown ? 3.0f : 2.0f) && value <= m_length, "progress stays in the text");
        m_lastValue = value;
        ++m_calls;
    }
    void ShowPlot() override {
        Check(!m_shown, "the plot is shown once");
        m_shown = true;
        m_rangeEnd = m_lastValue;
        m_lastValue = 0.0f;  // the raster pass starts over
        ++m_calls;
    }
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override {
        Check(m_shown, "cells are drawn after the plot is shown");
        const std::uint32_t grey = colour & 0xFFu;
        Check(colour == grey * 0x010101u, "every colour is a grey of 0..255");
        Check(x2 == x1 + 2.0f && y2 == y1 + 1.0f, "a cell is 2 by 1");
        Check(x1 >= 2.0f && x1 <= 240.0f && std::fmod(x1, 2.0f) == 0.0f, "column 1 to 120");
        Check(std::fmod(y1, 2.0f) == 1.0f, "only odd rows are painted");
        if (m_cells > 0) {
            const bool nextInRow = y1 == m_lastY && x1 == m_lastX + 2.0f;
            const bool nextRow = y1 == m_lastY + 2.0f && x1 == 2.0f && m_lastX == 240.0f;
            Check(nextInRow || nextRow, "cells follow the layout in token order");
        } else {
            Check(y1 == 1.0f && x1 == 2.0f, "the first cell opens row 1");
        }
        m_lastX = x1;
        m_lastY = y1;
        m_cellList.push_back({x1, y1, colour});
        ++m_cells;
        ++m_calls;
    }

    bool Shown() const { return m_shown; }
    float RangeEnd() const { return m_rangeEnd; }
    float LastValue() const { return m_lastValue; }
    std::vector<CellAt> CellsWithin(float edge) const {
        std::vector<CellAt> within;
        for (const CellAt& cell : m_cellList) {
            if (cell.x1 < edge && cell.y1 < edge) {
                within.push_back(cell);
            }
        }
        return within;
    }

private:
    float m_length;
    std::uint64_t m_calls = 0;
    std::uint64_t m_cells = 0;
    bool m_eventsPending = false;
    bool m_shown = false;
    float m_lastValue = 0.0f;
    float m_rangeEnd = 0.0f;
    std::vector<CellAt> m_cellList;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Positions are reported as single-precision numbers, exact up to 2^24.
    if (size > (std::size_t{1} << 24)) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The pieces, the thresholds and the workers come from the input, small enough that a text of
    // a few hundred characters crosses what a large file does: tokens across pieces, cuts, walks
    // that meet in one part and not in another.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    }
    varneska::RunSettings settings;
    settings.piece = 1 + hash % 300;
    settings.workers = 2 + static_cast<unsigned>((hash >> 16) % 6);
    settings.parallelFrom = (hash >> 24) % 2 == 0 ? 0 : 64;
    settings.probe = 8 + (hash >> 32) % 256;
    settings.keepValues = (hash >> 40) % 2 == 0;
    // The command line's runs open and scan a short text on their own thread.
    settings.shortOnCallingThread = (hash >> 41) % 2 == 0;

    for (const std::uint64_t start : {1u, 2u}) {
        const Walk literal = LiteralWalk(text, start);
        const Walk scanned = ScannerWalk(text, start);
        Check(scanned.tokens == literal.tokens, "scanner tokens equal the literal walk");
        Check(scanned.positions == literal.positions, "scanner positions equal the literal walk");
        const Walk inWindows = WindowedWalk(text, start, settings.piece);
        Check(inWindows.tokens == literal.tokens, "tokens in windows equal the literal walk");
        Check(inWindows.positions == literal.positions,
              "positions in windows equal the literal walk");
    }

    const varneska::test::Reference reference = varneska::test::ReferenceRun(text);
    const varneska::test::TextFile file(text);
    varneska::test::RecordingHost recording;
    varneska::PlotRun(file.Folder(), file.Name(), recording, settings);
    Check(recording.WithoutWaits() == reference.calls,
          "a host with the five operations gets every call of the plain run");
    PropertyHost host(size);
    varneska::PlotRun(file.Folder(), file.Name(), host, settings);
    Check(host.Shown(), "every run shows the plot");
    // The workers walk on block masks: at each level of instructions.
    for (const varneska::SimdLevel simd :
         {varneska::SimdLevel::Plain, varneska::SimdLevel::Sse2, varneska::SimdLevel::Avx2}) {
        varneska::RunSettings level = settings;
        level.simd = simd;
        StretchHost stretches;
        varneska::PlotRun(file.Folder(), file.Name(), stretches, level);
        Check(stretches.rangeEnd == host.RangeEnd() && stretches.lastValue == host.LastValue(),
              "a host that takes stretches ends each pass at the same value");
        Check(stretches.cells == host.CellsWithin(240.0f), "and gets the cells it can show");
        // Read once, as from a pipe, the text is walked on the same masks once the values it
        // keeps fill their room.
        PipedText piped(text);
        StretchHost streamed;
        varneska::PlotStream(piped, streamed, level);
        Check(streamed.rangeEnd == host.RangeEnd() && streamed.lastValue == host.LastValue(),
              "a text read once ends each pass at the same value");
        Check(streamed.cells == host.CellsWithin(240.0f), "a text read once gets the same cells");
    }

    varneska::ExtremesCheck check;
    varneska::Extremes extremes;
    for (const varneska::test::LiteralToken& token : varneska::test::LiteralWalk(text, 1)) {
        const std::string_view chars = text.substr(token.start - 1, token.chars.size());
        const bool within = check.Within(chars, text.data() + text.size());
        Check(within == check.WithinPlain(chars), "the check's register and plain reading agree");
        const double value = varneska::Val(chars);
        Check(!within || !extremes.Moves(value), "a token found within moves neither extreme");
        check.Take(extremes, value, chars);
    }
    const auto sameBits = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    const auto checkScale = [&](varneska::PlotHost& passHost, const varneska::RunSettings& read) {
        const varneska::PlotScale scale =
            varneska::RangePass(varneska::DataText::Open(file.Path(), read.piece), passHost, read);
        Check(sameBits(scale.Minimum, reference.scale.Minimum) &&
                  sameBits(scale.Maximum, reference.scale.Maximum) &&
                  sameBits(scale.Ratio, reference.scale.Ratio),
              "the range pass gives the scale of reading every value, to the bit");
    };
    // With the check and without it, the workers' walk at each level and the walk in order, which
    // takes no level, all give the scale of reading every value.
    for (const bool readEveryValue : {false, true}) {
        varneska::RunSettings read = settings;
        read.readEveryValue = readEveryValue;
        varneska::test::RecordingHost inOrder;
        checkScale(inOrder, read);
        for (const varneska::SimdLevel simd :
             {varneska::SimdLevel::Plain, varneska::SimdLevel::Sse2, varneska::SimdLevel::Avx2}) {
            read.simd = simd;
            StretchHost onWorkers;
            checkScale(onWorkers, read);
        }
    }

    for (std::uint64_t cut = 1; cut <= size; cut += 1 + size / 7) {
        const auto met = varneska::TokenScanner::MeetingPoint(text, cut, 64);
        if (met) {
            // A walk passes there if it starts at or before the cut.
            Check(OnWalk(text, 1, *met) && (cut < 2 || OnWalk(text, 2, *met)),
                  "the walks from 1 and 2 pass where the walks from a cut meet");
        }
        const auto inWindow = varneska::TokenScanner::MeetingPoint(
            text.substr(cut - 1, settings.probe), cut, size, cut, 64);
        Check(!inWindow || inWindow == met, "the walks meet in a window where they meet");
    }
    return 0;
}
