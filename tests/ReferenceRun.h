#pragma once
// ReferenceRun: what a plot run of a text must do, worked out the plain way, for the tests to hold
// the run against: the scanner's walk one character at a time with one look-behind character, as
// the data format describes it, each token's value read whole by Val, the scale from its seeds,
// and the layout of 120 cells to a row, every other row painted. It holds the text in memory, as
// a test can for a text of a few megabytes; the run itself never does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/RangePass.h"
#include "run/RasterPass.h"
#include "run/Val.h"
#include "tests/RecordingHost.h"

namespace varneska::test {

struct LiteralToken {
    std::string chars;
    std::uint64_t start;  // position of its first character
};

// The walk from start, one character at a time.
inline std::vector<LiteralToken> LiteralWalk(std::string_view text, std::uint64_t start) {
    std::vector<LiteralToken> tokens;
    const std::uint64_t length = text.size();
    std::uint64_t position = start;
    while (position <= length) {
        LiteralToken token{{}, position};
        char behind = text[position - 1];
        while (behind != ' ' && position < length) {
            behind = text[position - 1];
            token.chars += behind;
            ++position;
        }
        ++position;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The last progress value of a walk: the position just past its last taken character; 0 for none.
inline std::uint64_t LastTaken(const std::vector<LiteralToken>& walk) {
    std::uint64_t last = 0;
    for (const LiteralToken& token : walk) {
        if (!token.chars.empty()) {
            last = token.start + token.chars.size();
        }
    }
    return last;
}

struct Reference {
    PlotScale scale;
    // Every call a host with only the five operations gets, in order.
    std::vector<RecordingHost::Call> calls;
    std::vector<Cell> cells;
    std::uint64_t rangeEnd = 0;  // the last progress value of each pass
    std::uint64_t rasterEnd = 0;
};

inline Reference ReferenceRun(std::string_view text) {
    using Kind = RecordingHost::Kind;
    Reference run;
    run.calls.push_back({Kind::ProgressMax, static_cast<float>(text.size() + 20), {}});
    const auto report = [&run](const LiteralToken& token) {
        for (std::uint64_t i = 1; i <= token.chars.size(); ++i) {
            run.calls.push_back({Kind::Events, 0.0f, {}});
            run.calls.push_back({Kind::ProgressValue, static_cast<float>(token.start + i), {}});
        }
    };
    const std::vector<LiteralToken> fromOne = LiteralWalk(text, 1);
    for (const LiteralToken& token : fromOne) {
        report(token);
        const double value = Val(token.chars);
        // The seeds stay unless a value passes them; strict, so the first of equals stays.
        if (value < run.scale.Minimum) {
            run.scale.Minimum = value;
        }
        if (value > run.scale.Maximum) {
            run.scale.Maximum = value;
        }
    }
    run.scale.Ratio = (run.scale.Maximum - run.scale.Minimum) / 100.0;
    run.rangeEnd = LastTaken(fromOne);
    run.calls.push_back({Kind::Show, 0.0f, {}});

    const std::vector<LiteralToken> fromTwo = LiteralWalk(text, 2);
    std::uint64_t column = 60;
    std::uint64_t row = 0;
    for (const LiteralToken& token : fromTwo) {
        report(token);
        if (column == 121) {
            column = 1;
            ++row;
        }
        if (row % 2 == 1) {
            const float x = 2.0f * static_cast<float>(column);
            const float y = static_cast<float>(row);
            const Cell cell{x, y, x + 2.0f, y + 1.0f,
                            GreyColour(GreyLevel(Val(token.chars), run.scale.Ratio))};
            run.cells.push_back(cell);
            run.calls.push_back({Kind::Draw, 0.0f, cell});
        }
        ++column;
    }
    run.rasterEnd = LastTaken(fromTwo);
    return run;
}

// The cells of a run that fall on a picture of 240 x 240 pixels.
inline std::vector<Cell> ShownCells(const std::vector<Cell>& cells) {
    std::vector<Cell> shown;
    for (const Cell& cell : cells) {
        if (cell.x1 < 240.0f && cell.y1 < 240.0f) {
            shown.push_back(cell);
        }
    }
    return shown;
}

}  // namespace varneska::test
