#pragma once

#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <optional>

class QPainter;

// The magnifier of the image window, in twips of the main view. With the image
// magnification s (1..4) a frame of 2560/s x 1920/s twips follows the pointer over the
// picture; the magnifier window of 2560k x 1920k twips (window scale k, 1..4) shows
// what lies inside it, enlarged k x s times.
namespace Magnifier
{
constexpr double kRegionWidth = 2560;
constexpr double kRegionHeight = 1920;

// The four lines of the frame around the pointer. The right line stands 1270/s right
// of the pointer, the left one 1280/s left of it.
struct Frame {
    QLineF top;
    QLineF bottom;
    QLineF left;
    QLineF right;
};

// The frame around `pointer` on a picture of `picture` twips, or none while the
// pointer is nearer to an edge than half the frame: there the frame stays put.
std::optional<Frame> frameAt(const QPointF& pointer, int s, const QSizeF& picture);

// The part of the picture the magnifier shows for a frame around `centre`.
QRectF region(const QPointF& centre, int s);

// The magnifier window's size for window scale k.
QSizeF windowSize(int k);

// The pointer position remembered for a click, in whole twips (halves to even).
QPoint rememberedPoint(const QPointF& pointer);

// The pixels a frame covers on the screen (a line each), for repainting only those.
QRegion frameRegion(const Frame& frame, double pixelsPerTwip);

// Draws the frame in dash-dot-dot lines that invert what lies under them.
void drawFrame(QPainter& painter, const Frame& frame, double pixelsPerTwip);

// Fills `target` with the part `region` (in pixels of `picture`) enlarged to the
// whole target, each target pixel taking the picture pixel it falls on; what lies
// outside the picture is black. Both images are 32-bit RGB.
void drawEnlarged(const QImage& picture, const QRectF& region, QImage& target);
} // namespace Magnifier
