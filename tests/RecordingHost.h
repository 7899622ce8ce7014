#pragma once
// RecordingHost: a PlotHost that keeps every call a run makes, in order, for tests to compare.
// The DoEvents calls that come while a file is opened, before the run's first call of its own, are
// only counted; so are those that come while the run awaits a piece of its text that has not
// come yet, which WithoutWaits leaves out: how many there are follows the clock.

#include <cstdint>
#include <string>
#include <vector>

#include "run/PlotHost.h"

namespace varneska::test {

using Cell = PlotHost::Cell;

class RecordingHost : public PlotHost {
public:
    enum class Kind { ProgressMax, ProgressValue, Events, Show, Draw };
    struct Call {
        Kind kind;
        float value;  // Max or Value for the progress calls
        Cell cell;    // for Draw
        bool operator==(const Call&) const = default;
    };

    void SetProgressMax(float max) override { calls.push_back({Kind::ProgressMax, max, {}}); }
    void SetProgressValue(float value) override {
        calls.push_back({Kind::ProgressValue, value, {}});
    }
    void DoEvents() override {
        if (calls.empty()) {
            ++eventsWhileRead;
        } else {
            calls.push_back({Kind::Events, 0.0f, {}});
        }
    }
    void ShowPlot() override { calls.push_back({Kind::Show, 0.0f, {}}); }
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override {
        calls.push_back({Kind::Draw, 0.0f, {x1, y1, x2, y2, colour}});
    }

    std::vector<Cell> Cells() const {
        std::vector<Cell> cells;
        for (const Call& call : calls) {
            if (call.kind == Kind::Draw) {
                cells.push_back(call.cell);
            }
        }
        return cells;
    }

    // The calls but the DoEvents that are not followed by their progress value: those the run
    // made while it waited for its text.
    std::vector<Call> WithoutWaits() const {
        std::vector<Call> kept;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const bool waiting =
                calls[i].kind == Kind::Events &&
                (i + 1 == calls.size() || calls[i + 1].kind != Kind::ProgressValue);
            if (!waiting) {
                kept.push_back(calls[i]);
            }
        }
        return kept;
    }

    std::vector<float> ProgressValues() const {
        std::vector<float> values;
        for (const Call& call : calls) {
            if (call.kind == Kind::ProgressValue) {
                values.push_back(call.value);
            }
        }
        return values;
    }

    std::vector<Call> calls;
    int eventsWhileRead = 0;
};

}  // namespace varneska::test
