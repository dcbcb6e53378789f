/*
 * Keeps the preview as a list of white RGB32 sheets sized from twips at the screen's DPI. Every
 * drawing goes through paint onto the last sheet, and newPage appends a sheet; each then reports
 * that sheet's index.
 */
#include "render/ImageSurface.h"

#include <cmath>

namespace
{
int pixels(double twips, double dpi)
{
    // Rounds to the nearest pixel and never goes below 1. At 96 dpi, 1440 twips give 96 pixels,
    // and 5 twips (0.33) give 1, so no sheet or picture is zero-sized.
    return std::max(1, static_cast<int>(std::lround(twips * dpi / 1440.0)));
}
} // namespace

ImageSurface::ImageSurface(double widthTwips, double heightTwips, double dotsPerInch)
    : m_width(widthTwips), m_height(heightTwips), m_dpi(dotsPerInch)
{
    m_sheets.append(blankSheet());
}

QSize ImageSurface::sheetPixels(double widthTwips, double heightTwips, double dotsPerInch)
{
    return {pixels(widthTwips, dotsPerInch), pixels(heightTwips, dotsPerInch)};
}

QImage ImageSurface::blankSheet() const
{
    QImage sheet(sheetPixels(m_width, m_height, m_dpi), QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(m_dpi / 0.0254));
    sheet.setDotsPerMeterX(dotsPerMeter);
    sheet.setDotsPerMeterY(dotsPerMeter);
    sheet.fill(Qt::white);
    return sheet;
}

void ImageSurface::newPage()
{
    m_sheets.append(blankSheet());
    setCurrentX(0);
    setCurrentY(0);
    if (m_added)
        m_added(sheetCount() - 1);
}

void ImageSurface::paint(const std::function<void(QPainter&)>& draw)
{
    {
        QPainter painter(&m_sheets.last());
        prepare(painter);
        draw(painter);
    }
    // The handler is told only after the painter is destroyed, so the sheet holds the finished
    // drawing when its window repaints.
    if (m_changed)
        m_changed(sheetCount() - 1);
}

QSize ImageSurface::pictureDecodeSize(const QSizeF& twips) const
{
    return {pixels(twips.width(), m_dpi), pixels(twips.height(), m_dpi)};
}
