#include "render/PainterSurface.h"

#include "render/FontMeasure.h"
#include "render/PictureLoader.h"

#include <QPaintDevice>

namespace {
double deviceDpi(const QPainter& painter)
{
    return painter.device()->logicalDpiY();
}
} // namespace

void PainterSurface::prepare(QPainter& painter)
{
    const double scale = deviceDpi(painter) / 1440.0;
    painter.setWorldTransform(QTransform::fromScale(scale, scale));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

void PainterSurface::drawText(double x, double y, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return;
    const double ascent = FontMeasure::metrics(font).ascent();
    paint([&](QPainter& painter) {
        // The painter turns points into device pixels and then scales by the twips
        // transform: the size is given so that the glyphs come out at their true size.
        QFont scaled = font;
        scaled.setPointSizeF(font.pointSizeF() * 1440.0 / deviceDpi(painter));
        painter.setFont(scaled);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, y + ascent), text);
    });
}

void PainterSurface::drawLine(double x1, double y1, double x2, double y2, int widthPixels)
{
    paint([&](QPainter& painter) {
        QPen pen(Qt::black);
        pen.setCosmetic(true); // the width is in device pixels whatever the scale
        pen.setWidth(widthPixels);
        painter.setPen(pen);
        painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    });
}

bool PainterSurface::drawPicture(const QString& path, const QRectF& target)
{
    const QImage picture = loadPicture(path, pictureDecodeSize(target.size()));
    if (picture.isNull())
        return false;
    paint([&](QPainter& painter) { painter.drawImage(target, picture); });
    return true;
}
