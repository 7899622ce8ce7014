// Feeds arbitrary bytes through a whole plot run in memory and checks what must hold for any
// text: the scanner agrees with the literal character walk it is built from, every progress
// report rises within its pass and stays within the text, the plot is shown once between the
// passes, and every cell is a grey of 0..255 in its place of the layout; and a host that takes the
// progress in stretches, shows 240 x 240 pixels and needs no character in order ends each pass
// at the same progress value and gets the same cells it can show. Where the walks from any cut
// meet, the walks from 1 and from 2 pass.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "run/PlotRun.h"
#include "run/TokenScanner.h"
#include "run/Val.h"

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
    const std::uint64_t length = text.size();
    std::uint64_t position = start;
    std::string token;
    while (position <= length) {
        char behind = text[position - 1];
        while (behind != ' ' && position < length) {
            behind = text[position - 1];
            token += behind;
            ++position;
            walk.positions.push_back(position);
        }
        ++position;
        walk.tokens.push_back(token);
        token.clear();
    }
    return walk;
}

Walk ScannerWalk(std::string_view text, std::uint64_t start) {
    Walk walk;
    varneska::TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token)) {
        for (std::uint64_t i = 1; i <= token.size(); ++i) {
            walk.positions.push_back(scanner.TokenStart() + i);
        }
        walk.tokens.emplace_back(token);
        Check(!std::isnan(varneska::Val(token)), "Val gives a number");
    }
    return walk;
}

// Whether the walk from start stands at position at some point.
bool OnWalk(std::string_view text, std::uint64_t start, std::uint64_t position) {
    varneska::TokenScanner scanner(text, start);
    std::string_view token;
    while (scanner.Next(token)) {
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

class PropertyHost : public varneska::PlotHost {
public:
    explicit PropertyHost(std::uint64_t length) : m_length(static_cast<float>(length)) {}

    void SetProgressMax(float max) override {
        Check(m_calls == 0, "the maximum is set first");
        Check(max == m_length + 20.0f, "the maximum is the length plus 20");
        Note(1, max);
        ++m_calls;
    }
    void DoEvents() override {
        Check(!m_eventsPending, "one progress value after every DoEvents");
        m_eventsPending = true;
        Note(2);
        ++m_calls;
    }
    void SetProgressValue(float value) override {
        Check(m_eventsPending, "DoEvents comes before every progress value");
        m_eventsPending = false;
        Check(value > m_lastValue, "progress rises within a pass");
        Check(value >= (m_shown ? 3.0f : 2.0f) && value <= m_length, "progress stays in the text");
        m_lastValue = value;
        Note(3, value);
        ++m_calls;
    }
    void ShowPlot() override {
        Check(!m_shown, "the plot is shown once");
        Check(!m_eventsPending, "no DoEvents left without its value");
        m_shown = true;
        m_rangeEnd = m_lastValue;
        m_lastValue = 0.0f;  // the raster pass starts over
        Note(4);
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
        Note(5, x1, y1, colour);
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
    // A digest of every call and its arguments, in order.
    std::uint64_t Digest() const { return m_digest; }

private:
    void Note(int kind, float a = 0.0f, float b = 0.0f, std::uint32_t colour = 0) {
        std::uint32_t bits[2];
        std::memcpy(&bits[0], &a, sizeof a);
        std::memcpy(&bits[1], &b, sizeof b);
        for (const std::uint64_t part : {std::uint64_t(kind), std::uint64_t(bits[0]),
                                         std::uint64_t(bits[1]), std::uint64_t(colour)}) {
            m_digest = (m_digest ^ part) * 0x100000001B3u;
        }
    }

    std::uint64_t m_digest = 0xCBF29CE484222325u;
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
    if (size > (std::size_t{1} << 20)) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::uint64_t start : {1u, 2u}) {
        const Walk literal = LiteralWalk(text, start);
        const Walk scanned = ScannerWalk(text, start);
        Check(scanned.tokens == literal.tokens, "scanner tokens equal the literal walk");
        Check(scanned.positions == literal.positions, "scanner positions equal the literal walk");
    }
    PropertyHost host(size);
    varneska::PlotDataText(text, host);
    Check(host.Shown(), "every run shows the plot");
    StretchHost stretches;
    varneska::PlotDataText(text, stretches);
    Check(stretches.rangeEnd == host.RangeEnd() && stretches.lastValue == host.LastValue(),
          "a host that takes stretches ends each pass at the same value");
    Check(stretches.cells == host.CellsWithin(240.0f), "and gets the cells it can show");

    const Walk fromOne = LiteralWalk(text, 1);
    for (std::uint64_t cut = 1; cut <= size; cut += 1 + size / 7) {
        if (const auto met = varneska::TokenScanner::MeetingPoint(text, cut, 64)) {
            // A walk passes there if it starts at or before the cut.
            Check(OnWalk(text, 1, *met) && (cut < 2 || OnWalk(text, 2, *met)),
                  "the walks from 1 and 2 pass where the walks from a cut meet");
        }
    }
    for (const std::uint64_t start : {1u, 2u}) {
        const Walk walk = start == 1 ? fromOne : LiteralWalk(text, 2);
        Check(varneska::TokenScanner::LastTaken(text, start) ==
                  (walk.positions.empty() ? 0 : walk.positions.back()),
              "the last progress value is found from the end");
    }
    return 0;
}
