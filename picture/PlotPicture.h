#pragma once
// PlotPicture: the picture of a plot, 240 by 240 pixels, on which a run paints its cells. The
// plot window shows one and keeps it; the command line's --save paints one without any window
// and writes it, so both give the same picture to the pixel. It needs no application object.

#include <QImage>
#include <QRect>
#include <QRgb>
#include <cstddef>
#include <cstdint>

#include "run/PlotHost.h"

namespace varneska {

class PlotPicture {
public:
    static constexpr int kSize = 240;
    // The window colour of Qt's own style and palette, which a plot window without a desktop's
    // theme has under its cells.
    static constexpr QRgb kPlainBackground = 0xFFEFEFEFu;

    explicit PlotPicture(QRgb background);
    // Copies go through Image(), which tells it that its pixels may be shared.
    PlotPicture(const PlotPicture&) = delete;
    PlotPicture& operator=(const PlotPicture&) = delete;

    // A box from (x1, y1) to (x2, y2), both corners included, in one colour (red in the low
    // byte), clipped to the picture. Returns the pixels it painted; an empty rectangle for a cell
    // that lies outside.
    QRect DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour);
    // The same for each of count cells, in order.
    void DrawCells(const PlotHost::Cell* cells, std::size_t count);

    // The picture as it is now; a copy of it keeps these pixels while cells are painted on.
    const QImage& Image() const noexcept {
        m_pixels = nullptr;  // someone may hold a copy from now on
        return m_image;
    }

private:
    // Row y's pixels, to be painted.
    QRgb* Line(int y) {
        if (m_pixels == nullptr) [[unlikely]] {
            TakePixels();
        }
        return reinterpret_cast<QRgb*>(m_pixels + static_cast<std::ptrdiff_t>(y) * m_stride);
    }
    void TakePixels();

    QImage m_image;
    qsizetype m_stride = 0;
    // The pixels to paint on; null once the image has been handed out, until the next cell has
    // them copied, if a copy still holds them.
    mutable uchar* m_pixels = nullptr;
};

}  // namespace varneska
