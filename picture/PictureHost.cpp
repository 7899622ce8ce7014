#include "picture/PictureHost.h"

namespace varneska {

PictureHost::PictureHost(const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                         std::atomic<double>& share)
    : m_stop(stop), m_done(done), m_share(share) {}

void PictureHost::SetProgressMax(float max) {
    m_length = static_cast<double>(max) - 20.0;  // the length, to the float's precision
}

void PictureHost::DoEvents() {
    if (m_stop.load(std::memory_order_relaxed)) {
        throw Stopped{};
    }
}

void PictureHost::ShowPlot() {
    // The raster pass starts over, as the plot window's bar does: it reads no further than the
    // picture, which is a moment for most files, and the whole file for one whose first rows
    // are as long as it.
    m_ranging = false;
    m_share.store(0.0, std::memory_order_relaxed);
}

void PictureHost::DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) {
    m_picture.DrawCell(x1, y1, x2, y2, colour);
}

void PictureHost::DrawCells(const Cell* cells, std::size_t count) {
    m_picture.DrawCells(cells, count);
}

void PictureHost::Progress(std::uint64_t, std::uint64_t last) {
    DoEvents();
    if (m_ranging && last > m_last) {
        m_done.fetch_add(last - m_last, std::memory_order_relaxed);
        m_last = last;
    }
    if (m_length > 0.0) {
        m_share.store(static_cast<double>(last) / m_length, std::memory_order_relaxed);
    }
}

PlotHost::Area PictureHost::ShownArea() const {
    return {PlotPicture::kSize, PlotPicture::kSize};
}

}  // namespace varneska
