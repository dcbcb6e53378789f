#pragma once

#include "render/PainterSurface.h"

#include <QImage>
#include <functional>

// A preview page: a white picture of the page at the screen's resolution that keeps
// everything drawn on it. What lies beyond its edges is not kept.
class ImageSurface final : public PainterSurface {
public:
    // Size in twips; dotsPerInch turns twips into pixels (the screen's logical DPI).
    ImageSurface(double widthTwips, double heightTwips, double dotsPerInch);

    double Width() const override { return m_width; }
    double Height() const override { return m_height; }

    const QImage& image() const { return m_image; }
    // Called after every drawing, so the page window can repaint.
    void setChangedHandler(std::function<void()> changed) { m_changed = std::move(changed); }

protected:
    void paint(const std::function<void(QPainter&)>& draw) override;
    QSize pictureDecodeSize(const QSizeF& twips) const override;

private:
    double m_width;
    double m_height;
    double m_dpi;
    QImage m_image;
    std::function<void()> m_changed;
};
