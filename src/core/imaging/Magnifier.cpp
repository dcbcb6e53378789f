/*
 * Geometry and drawing for the magnifier, with no state of its own; callers pass the scales s and
 * k on every call. frameAt and region turn a pointer position into the frame's four lines and the
 * rectangle shown. windowSize sizes the magnifier window. frameRegion and drawFrame repaint and
 * draw the frame on screen, converting twips with pixelsPerTwip. drawEnlarged copies the region
 * into the window's image by nearest-pixel sampling.
 */
#include "imaging/Magnifier.h"

#include <QPainter>
#include <cmath>
#include <cstring>
#include <vector>

namespace Magnifier
{

namespace
{
// The half sizes as the edge test takes them: in double, then to single precision.
float halfWidth(int s)
{
    // kRegionWidth / 2 / s is 1280/s: with s = 2 that is 640 twips.
    return static_cast<float>(kRegionWidth / 2 / s);
}

float halfHeight(int s)
{
    return static_cast<float>(kRegionHeight / 2 / s);
}

QLineF scaled(const QLineF& line, double factor)
{
    return QLineF(line.p1() * factor, line.p2() * factor);
}

// For each target position, the source position it samples: -1 outside the source.
std::vector<int> sampleTable(int targetLength, double start, double length, int sourceLength)
{
    // Each target position samples at its own centre (i + 0.5). With targetLength 4, start 0,
    // length 2 and a long source, the step is 0.5, the positions are 0.25, 0.75, 1.25 and 1.75,
    // and the result is 0, 0, 1, 1.
    std::vector<int> table(static_cast<size_t>(targetLength));
    const double step = length / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        const double at = std::floor(start + (i + 0.5) * step);
        // Negative positions and positions at or past sourceLength become -1, which drawEnlarged
        // paints black.
        table[size_t(i)] = at >= 0 && at < sourceLength ? int(at) : -1;
    }
    return table;
}
} // namespace

std::optional<Frame> frameAt(const QPointF& pointer, int s, const QSizeF& picture)
{
    const float a = halfWidth(s);
    // The far edge limit: a picture 10000 twips wide with s = 2 gives 9360.
    const float b = static_cast<float>(picture.width() - kRegionWidth / 2 / s);
    const float c = halfHeight(s);
    const float d = static_cast<float>(picture.height() - kRegionHeight / 2 / s);
    const double x = pointer.x();
    const double y = pointer.y();
    // Continuing the example, the frame is given only while x lies in 640..9360; the bounds
    // themselves still count as inside.
    if (x < a || x > b || y < c || y > d)
        return std::nullopt;
    const double left = x - 1280.0 / s;
    const double right = x + 1280.0 / s;
    const double top = y - 960.0 / s;
    const double bottom = y + 960.0 / s;
    const double rightLine = x + 1270.0 / s;
    return Frame{QLineF(left, top, right, top), QLineF(left, bottom, right, bottom),
                 QLineF(left, top, left, bottom), QLineF(rightLine, top, rightLine, bottom)};
}

QRectF region(const QPointF& centre, int s)
{
    // Same left and top as the frame. With s = 4, this is a 640 x 480 rectangle starting 320 left
    // of and 240 above the centre.
    return QRectF(centre.x() - 1280.0 / s, centre.y() - 960.0 / s, kRegionWidth / s, kRegionHeight / s);
}

QSizeF windowSize(int k)
{
    // With k = 2 the window is 5120 x 3840 twips.
    return QSizeF(kRegionWidth * k, kRegionHeight * k);
}

QPoint rememberedPoint(const QPointF& pointer)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return QPoint(int(std::nearbyint(pointer.x())), int(std::nearbyint(pointer.y())));
}

QRegion frameRegion(const Frame& frame, double pixelsPerTwip)
{
    QRegion covered;
    for (const QLineF& line : {frame.top, frame.bottom, frame.left, frame.right}) {
        // Each line is scaled about the origin, so twip coordinates become screen pixels without
        // any offset.
        const QLineF onScreen = scaled(line, pixelsPerTwip);
        // A horizontal or vertical line has an empty bounding rectangle, so it is grown by one
        // pixel on every side to cover the pixels the pen touches.
        covered += QRectF(onScreen.p1(), onScreen.p2()).normalized().toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return covered;
}

void drawFrame(QPainter& painter, const Frame& frame, double pixelsPerTwip)
{
    // save/restore keeps the inverting composition mode and the pen from leaking into the caller's
    // later painting.
    painter.save();
    // Inverting the destination makes the frame visible on both light and dark picture parts;
    // drawing the same lines a second time restores the pixels beneath.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    // Width 0 is Qt's cosmetic pen: one pixel wide whatever the painter's transform.
    painter.setPen(QPen(Qt::red, 0, Qt::DashDotDotLine));
    for (const QLineF& line : {frame.top, frame.bottom, frame.left, frame.right})
        painter.drawLine(scaled(line, pixelsPerTwip));
    painter.restore();
}

void drawEnlarged(const QImage& picture, const QRectF& region, QImage& target)
{
    if (target.isNull())
        return;
    // The column table is computed once and serves every row, which is what lets a repeated row be
    // copied whole.
    const std::vector<int> columns = sampleTable(target.width(), region.x(), region.width(), picture.width());
    const std::vector<int> rows = sampleTable(target.height(), region.y(), region.height(), picture.height());
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < target.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        const int row = rows[size_t(y)];
        // Equal rows include two -1 rows in a row, so black rows are copied as well.
        if (y > 0 && row == rows[size_t(y - 1)]) {
            // Enlarged rows repeat: copy the one just made.
            std::memcpy(out, target.constScanLine(y - 1), size_t(target.width()) * sizeof(QRgb));
            continue;
        }
        if (row < 0) {
            std::fill(out, out + target.width(), black);
            continue;
        }
        // Format_RGB32 stores each pixel as one QRgb, so a scan line can be read as a QRgb array.
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(row));
        for (int x = 0; x < target.width(); ++x) {
            const int column = columns[size_t(x)];
            out[x] = column < 0 ? black : in[column];
        }
    }
}

} // namespace Magnifier
