#include "windows/ProgressBar.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <cmath>

namespace varneska {

namespace {

// The bar on the screen counts in steps finer than its width in pixels, whatever the Max.
constexpr int kSteps = 10000;
// Qt's raster engine hands a fill of more than 95 spans to its global thread pool and waits until
// the pool's threads have done it. A style's whole bar has such fills (Fusion's lines are a span a
// pixel), so each repaint would wake threads and wait for them while a run keeps every core busy,
// and for as long as anything else holds the pool. In pieces this many pixels wide no fill is that
// long, and the window thread paints the bar alone. docs/benchmarks.md has the figures.
constexpr int kPiecePixels = 64;

}  // namespace

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
    setRange(0, kSteps);
    setValue(0);
    setTextVisible(false);
}

void ProgressBar::paintEvent(QPaintEvent* event) {
    ++m_paints;
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const qreal ratio = devicePixelRatioF();
    const int height = static_cast<int>(std::ceil(this->height() * ratio));
    const int width = static_cast<int>(std::ceil(this->width() * ratio));
    QImage piece(kPiecePixels, height, QImage::Format_ARGB32_Premultiplied);
    piece.setDevicePixelRatio(ratio);
    QPainter painter(this);
    const QRect wanted = event->rect();
    for (int left = 0; left < width; left += kPiecePixels) {
        // Whole device pixels, so the pieces meet without a seam at any scale.
        const qreal x = left / ratio;
        if (x > wanted.right() + 1 || (left + kPiecePixels) / ratio < wanted.left()) {
            continue;
        }
        piece.fill(Qt::transparent);
        QPainter piecePainter(&piece);
        piecePainter.translate(-x, 0);
        style()->drawControl(QStyle::CE_ProgressBar, &option, &piecePainter, this);
        piecePainter.end();
        painter.drawImage(QPointF(x, 0), piece);
    }
}

void ProgressBar::SetMax(float max) {
    m_max = max;
    Refresh();
}

void ProgressBar::Refresh() {
    int step = 0;
    if (m_max > 0.0f && m_value > 0.0f) {
        const float share = m_value / m_max;
        step = share >= 1.0f ? kSteps : static_cast<int>(share * static_cast<float>(kSteps));
    } else if (m_max <= 0.0f && m_value > 0.0f) {
        step = kSteps;
    }
    if (step != value()) {
        const int paintsBefore = m_paints;
        setValue(step);
        // QProgressBar repaints by itself only once the bar has grown by a style's chunk width
        // (9 pixels here), which on a file of a gigabyte is a few times a second; the bar is drawn
        // to the pixel, so every refresh that moves it is shown.
        if (m_paints == paintsBefore) {
            update();
        }
    }
}

}  // namespace varneska
