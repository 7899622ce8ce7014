#include "windows/PlotPicture.h"

#include <cstddef>

namespace varneska {

namespace {

// A coordinate as a pixel index held to [low, high], rounded half away from zero; NaN counts as
// low. Within the picture a coordinate is positive and small, so adding a half and truncating is
// that rounding, without a call into the maths library for every corner of every cell.
int ClampedPixel(float coordinate, int low, int high) {
    if (!(coordinate > static_cast<float>(low))) {
        return low;
    }
    if (coordinate >= static_cast<float>(high)) {
        return high;
    }
    // Positive, so truncation after the half is rounding half away from zero, as lround does.
    return static_cast<int>(coordinate + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
}

static_assert(PlotPicture::kSize < (1 << 23), "a half and truncation round as lround below 2^23");

}  // namespace

PlotPicture::PlotPicture(QRgb background) : m_image(kSize, kSize, QImage::Format_RGB32) {
    m_image.fill(background);
    m_stride = m_image.bytesPerLine();
}

QRect PlotPicture::DrawCell(float x1, float y1, float x2, float y2, std::uint32_t colour) {
    constexpr auto kLast = static_cast<float>(kSize - 1);
    // Most cells of a long file lie below the picture; leave those at once.
    if (!(x1 <= kLast && y1 <= kLast && x2 >= 0.0f && y2 >= 0.0f)) {
        return {};
    }
    // The corners in either order; a NaN corner (which the test above lets through as the
    // second of a pair) counts as the other, as fmin and fmax have it.
    const auto low = [](float a, float b) { return b < a || a != a ? b : a; };
    const auto high = [](float a, float b) { return b > a || a != a ? b : a; };
    const int left = ClampedPixel(low(x1, x2), 0, kSize - 1);
    const int right = ClampedPixel(high(x1, x2), 0, kSize - 1);
    const int top = ClampedPixel(low(y1, y2), 0, kSize - 1);
    const int bottom = ClampedPixel(high(y1, y2), 0, kSize - 1);
    const QRgb rgb = qRgb(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                          static_cast<int>((colour >> 16) & 0xFFu));
    // Once a cell, not once a row: a copy of the picture someone holds (a save, the clipboard)
    // keeps the pixels it had, as the image copies them before they change.
    uchar* const pixels = m_image.bits();
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(pixels + static_cast<std::ptrdiff_t>(y) * m_stride);
        for (int x = left; x <= right; ++x) {
            line[x] = rgb;
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace varneska
