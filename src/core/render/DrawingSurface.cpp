/*
 * Keeps the state every surface shares (position, font and line width) and turns print, line and
 * paintPicture into the subclass's drawText, drawLine and drawPicture. Text is measured through
 * FontMeasure, so each surface lays out alike. print advances the position itself and, on a
 * surface that starts new sheets, first moves a line that would overrun the printable height onto
 * a new page.
 */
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

double DrawingSurface::textWidth(const QString& text) const
{
    return FontMeasure::metrics(currentFont()).horizontalAdvance(text);
}

double DrawingSurface::textHeight(const QString& text) const
{
    (void)text; // every text here is one line: its height is the font's
    return FontMeasure::metrics(currentFont()).height();
}

void DrawingSurface::print(const QString& text)
{
    const double lineHeight = textHeight(text);
    if (startsNewSheetWhenFull() && m_y + lineHeight > printableHeight()) {
        // newPage puts the position back at the top-left, so x is saved and restored while y stays
        // at the top.
        const double x = m_x;
        newPage();
        m_x = x;
    }
    drawText(m_x, m_y, text, currentFont());
    m_x = 0;
    m_y += lineHeight;
}

void DrawingSurface::line(double x1, double y1, double x2, double y2)
{
    drawLine(x1, y1, x2, y2, m_drawWidth);
    m_x = x2;
    m_y = y2;
}

bool DrawingSurface::paintPicture(const QString& path, double x, double y, double w, double h)
{
    return drawPicture(path, QRectF(x, y, w, h));
}
