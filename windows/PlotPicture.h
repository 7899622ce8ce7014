#pragma once
// PlotPicture: the picture of a plot, 240 by 240 pixels, on which a run paints its cells. The
// plot window shows one and keeps it; the command line's --save paints one without any window
// and writes it, so both give the same picture to the pixel. It needs no application object.

#include <QImage>
#include <QRect>
#include <QRgb>
#include <cstdint>

namespace varneska {

class PlotPicture {
public:
    static constexpr int kSize = 240;
    // The window colour of Qt's own style and palette, which a plot window without a desktop's
    // theme has under its cells.
    static constexpr QRgb kPlainBackground = 0xFFEFEFEFu;

    explicit PlotPicture(QRgb background);

    // A box from (x1, y1) to (x2, y2), both corners included, in one colour (red in the low
    // byte), clipped to the picture. Returns the pixels it painted; an empty rectangle for a cell
    // that lies outside.
    QRect DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour);

    // The picture as it is now; a copy of it keeps these pixels while cells are painted on.
    const QImage& Image() const noexcept { return m_image; }

private:
    QImage m_image;
    qsizetype m_stride = 0;
};

}  // namespace varneska
