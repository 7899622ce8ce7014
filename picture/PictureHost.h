#pragma once
// PictureHost: the host of a plot run that paints without a window, for the command line's
// --save and --save-to. It paints on the picture a new plot window has (PlotPicture), takes the
// progress in stretches and says that its picture is 240 x 240 pixels and that it needs no
// character in order, as the main window does, so a run for it is the windows' run to the call.
//
// It adds how far its run has come to a count the command line shows, and ends the run, as
// closing the windows does, once the command is told to stop: its DoEvents and Progress throw
// Stopped.

#include <atomic>
#include <cstdint>

#include "picture/PlotPicture.h"
#include "run/PlotHost.h"

namespace varneska {

class PictureHost final : public PlotHost {
public:
    struct Stopped {};

    // stop: set once the command is to stop. done: the characters every run's range pass has
    // scanned. share: how far this run's pass has come through its file, from 0 to 1; it starts
    // over with the raster pass, as the plot window's bar does.
    PictureHost(const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                std::atomic<double>& share);

    const PlotPicture& Picture() const noexcept { return m_picture; }
    // The data file the run read, which the picture must not replace.
    const FileIdentity& Data() const noexcept { return m_data; }

    void SetProgressMax(float max) override;
    void SetProgressValue(float) override {}
    void DoEvents() override;
    void ShowPlot() override;
    void DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) override;
    void DrawCells(const Cell* cells, std::size_t count) override;
    void Progress(std::uint64_t first, std::uint64_t last) override;
    Area ShownArea() const override;
    bool NeedsEveryCharacter() const override { return false; }
    void Opened(const FileIdentity& file) override { m_data = file; }

private:
    const std::atomic<bool>& m_stop;
    std::atomic<std::uint64_t>& m_done;
    PlotPicture m_picture{PlotPicture::kPlainBackground};
    FileIdentity m_data;
    double m_length = 0.0;
    bool m_ranging = true;     // the range pass, whose progress is the run's
    std::uint64_t m_last = 0;  // its last progress value
    std::atomic<double>& m_share;
};

}  // namespace varneska
