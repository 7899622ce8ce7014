#include "picture/PlotPicture.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// A coordinate truncated to an int; a NaN, or one beyond an int's range, is INT_MIN, which no
// unsigned comparison with the picture's size lets on it.
int Truncated(float coordinate) {
#if defined(__SSE__)
    return _mm_cvtt_ss2si(_mm_set_ss(coordinate));
#else
    constexpr float kBeyond = 2147483648.0f;
    return coordinate > -kBeyond && coordinate < kBeyond ? static_cast<int>(coordinate)
                                                         : std::numeric_limits<int>::min();
#endif
}

static_assert(PlotPicture::kSize < (1 << 23), "a half and truncation round as lround below 2^23");

// The pixel colour of a cell's colour: red in its low byte, blue in its third.
QRgb PixelColour(std::uint32_t colour) {
    return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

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
    const QRgb rgb = PixelColour(colour);
    for (int y = top; y <= bottom; ++y) {
        std::fill(Line(y) + left, Line(y) + right + 1, rgb);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

void PlotPicture::DrawCells(const PlotHost::Cell* cells, std::size_t count) {
    QRgb* const pixels = Line(0);  // no cell hands the picture out, so these stay its pixels
    const qsizetype width = m_stride / static_cast<qsizetype>(sizeof(QRgb));
    for (const PlotHost::Cell* cell = cells; cell != cells + count; ++cell) {
        // A run's cell, three pixels by two with its corners in order on the picture, as nearly
        // every one is, is stored straight; any other is drawn as one.
        const float x = cell->x1;
        const float y = cell->y1;
        const int left = Truncated(x);
        const int top = Truncated(y);
        if (static_cast<unsigned>(left) <= static_cast<unsigned>(kSize - 3) &&
            static_cast<unsigned>(top) <= static_cast<unsigned>(kSize - 2) &&
            static_cast<float>(left) == x && static_cast<float>(top) == y && cell->x2 == x + 2.0f &&
            cell->y2 == y + 1.0f) {
            const QRgb rgb = PixelColour(cell->colour);
            QRgb* const first = pixels + static_cast<qsizetype>(top) * width + left;
            for (QRgb* const line : {first, first + width}) {
                line[0] = rgb;
                line[1] = rgb;
                line[2] = rgb;
            }
        } else {
            DrawCell(cell->x1, cell->y1, cell->x2, cell->y2, cell->colour);
        }
    }
}

void PlotPicture::TakePixels() {
    // A copy of the picture someone holds (a save, the clipboard) keeps the pixels it had: the
    // image copies them before they change. Only a picture handed out since the last cell can
    // have one.
    m_pixels = m_image.bits();
}

}  // namespace varneska
