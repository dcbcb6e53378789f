#include "render/ImageSurface.h"

#include <cmath>

namespace {
int pixels(double twips, double dpi)
{
    return std::max(1, static_cast<int>(std::lround(twips * dpi / 1440.0)));
}
} // namespace

ImageSurface::ImageSurface(double widthTwips, double heightTwips, double dotsPerInch)
    : m_width(widthTwips), m_height(heightTwips), m_dpi(dotsPerInch),
      m_image(pixels(widthTwips, dotsPerInch), pixels(heightTwips, dotsPerInch), QImage::Format_RGB32)
{
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    m_image.setDotsPerMeterX(dotsPerMeter);
    m_image.setDotsPerMeterY(dotsPerMeter);
    m_image.fill(Qt::white);
}

void ImageSurface::paint(const std::function<void(QPainter&)>& draw)
{
    {
        QPainter painter(&m_image);
        prepare(painter);
        draw(painter);
    }
    if (m_changed)
        m_changed();
}

QSize ImageSurface::pictureDecodeSize(const QSizeF& twips) const
{
    return {pixels(twips.width(), m_dpi), pixels(twips.height(), m_dpi)};
}
