#pragma once
// CountingHost: a host with only the five operations, which count every call a run makes from
// its first call of its own (the DoEvents calls while its file is opened follow the clock) and
// keep the last progress value; every character comes to it as two virtual calls. StretchHost is a
// host as the main window is: it takes the progress in stretches, shows 240 x 240 pixels and needs
// no character reported in order, and counts what it gets.

#include <cstdint>

#include "run/PlotHost.h"

namespace varneska::bench {

class CountingHost final : public PlotHost {
public:
    void SetProgressMax(float newMax) override { max = newMax; }
    void SetProgressValue(float value) override {
        lastValue = value;
        ++values;
    }
    void DoEvents() override { events += max != 0.0f ? 1 : 0; }
    void ShowPlot() override { ++shows; }
    void DrawCell(float, float, float, float, std::uint32_t colour) override {
        greySum += colour & 0xFFu;  // keeps the colours observable
        ++cells;
    }

    std::uint64_t events = 0;
    std::uint64_t values = 0;
    std::uint64_t cells = 0;
    std::uint64_t shows = 0;
    std::uint64_t greySum = 0;
    float lastValue = 0.0f;
    float max = 0.0f;
};

class StretchHost final : public PlotHost {
public:
    void SetProgressMax(float) override {}
    void SetProgressValue(float value) override { lastValue = value; }
    void DoEvents() override { ++events; }
    void ShowPlot() override { ++shows; }
    void DrawCell(float, float, float, float, std::uint32_t colour) override {
        greySum += colour & 0xFFu;
        ++cells;
    }
    void Progress(std::uint64_t, std::uint64_t last) override {
        lastValue = static_cast<float>(last);
        ++stretches;
    }
    Area ShownArea() const override { return {240, 240}; }
    bool NeedsEveryCharacter() const override { return false; }

    std::uint64_t events = 0;
    std::uint64_t stretches = 0;
    std::uint64_t cells = 0;
    std::uint64_t shows = 0;
    std::uint64_t greySum = 0;
    float lastValue = 0.0f;
};

}  // namespace varneska::bench
