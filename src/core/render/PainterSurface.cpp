#include "render/PainterSurface.h"

#include "render/FontMeasure.h"
#include "render/PictureLoader.h"

#include <QPaintDevice>

namespace
{
double deviceDpi(const QPainter& painter)
{
    return painter.device()->logicalDpiY();
}
} // namespace

void PainterSurface::prepare(QPainter& painter)
{
    const double scale = deviceDpi(painter) / 1440.0;
    painter.setWorldTransform(QTransform::fromScale(scale, scale));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
}

void PainterSurface::drawText(double x, double y, const QString& text, const QFont& font)
{
    if (text.isEmpty())
        return;
    const double ascent = FontMeasure::metrics(font).ascent();
    paint([&](QPainter& painter) {
        // Glyphs are drawn at the device's own resolution (a scaled painter would draw
        // them as outlines and lose the synthetic bold of a font without a bold face);
        // the position is the twips one.
        const double scale = deviceDpi(painter) / 1440.0;
        painter.save();
        painter.resetTransform();
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x * scale, (y + ascent) * scale), text);
        painter.restore();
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
