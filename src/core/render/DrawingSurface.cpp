#include "render/DrawingSurface.h"

#include "render/FontMeasure.h"
#include "shared/Fonts.h"

DrawingSurface::DrawingSurface()
{
    resetState();
}

void DrawingSurface::resetState()
{
    m_x = 0;
    m_y = 0;
    // A fresh page writes in 9-point Song, the page window's default font.
    m_fontName = Fonts::songName();
    m_fontSize = 9;
    m_fontBold = false;
}

QFont DrawingSurface::currentFont() const
{
    return FontMeasure::font(m_fontName, m_fontSize, m_fontBold);
}

double DrawingSurface::TextWidth(const QString& text) const
{
    return FontMeasure::metrics(currentFont()).horizontalAdvance(text);
}

double DrawingSurface::TextHeight(const QString& text) const
{
    (void)text; // every text here is one line: its height is the font's
    return FontMeasure::metrics(currentFont()).height();
}

void DrawingSurface::Print(const QString& text)
{
    const double height = TextHeight(text);
    if (startsNewSheetWhenFull() && m_y + height > Height()) {
        const double x = m_x;
        NewPage();
        m_x = x;
    }
    drawText(m_x, m_y, text, currentFont());
    m_x = 0;
    m_y += height;
}

void DrawingSurface::Line(double x1, double y1, double x2, double y2)
{
    drawLine(x1, y1, x2, y2, m_drawWidth);
    m_x = x2;
    m_y = y2;
}

bool DrawingSurface::PaintPicture(const QString& path, double x, double y, double w, double h)
{
    return drawPicture(path, QRectF(x, y, w, h));
}
