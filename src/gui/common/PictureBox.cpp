/*
 * A fixed-size widget that paints its RGB32 image unchanged on every paint event. Resizing and
 * clearing refill the image with the stored background and then schedule a repaint.
 */
#include "common/PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(const QSize& size, const QColor& background, QWidget* parent)
    : QWidget(parent), m_image(size, QImage::Format_RGB32), m_background(background)
{
    m_image.fill(background);
    setFixedSize(size);
    // Every pixel comes from the opaque image, so Qt need not clear the area behind it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void PictureBox::resizePicture(const QSize& size)
{
    QImage resized(size, QImage::Format_RGB32);
    resized.fill(m_background);
    // The temporary painter ends at the semicolon, before the image is assigned.
    QPainter(&resized).drawImage(0, 0, m_image);
    m_image = resized;
    setFixedSize(size);
    update();
}

void PictureBox::clear()
{
    m_image.fill(m_background);
    update();
}
