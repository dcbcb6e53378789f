#pragma once

#include "render/DrawingSurface.h"

#include <QPainter>
#include <functional>

// Draws on a QPainter whose units are twips: the preview page and the printer share
// this, so both put every text, line and picture at the same place.
class PainterSurface : public DrawingSurface
{
protected:
    // Runs the drawing with an active painter; does nothing when the device cannot be
    // painted on.
    virtual void paint(const std::function<void(QPainter&)>& draw) = 0;
    // Device pixels wanted for a picture cell of this size (twips).
    virtual QSize pictureDecodeSize(const QSizeF& twips) const = 0;

    // Sets up a freshly begun painter: twips as units, antialiased text and pictures.
    static void prepare(QPainter& painter);

    void drawText(double x, double y, const QString& text, const QFont& font) override;
    void drawLine(double x1, double y1, double x2, double y2, int widthPixels) override;
    bool drawPicture(const QString& path, const QRectF& target) override;
};
