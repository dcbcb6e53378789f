/*
 * Shows one picture at its own pixel size, since the widget is resized to match, and paints a
 * working copy over which other pictures can be drawn or whose pixels can be inverted. A still
 * picture set with setPicture clears the shown inversion and the magnifier frame; live frames keep
 * both unless their size changes. Pointer positions are reported in twips, the unit in which the
 * magnifier frame is placed.
 */
#include "imaging/MainView.h"

#include "common/Twips.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

MainView::MainView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Picturemain"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(0, 0);
}

double MainView::pixelsPerTwip()
{
    // 1440 twips make an inch, so at 96 dots per inch a pixel is 15 twips and a 640-pixel-wide
    // picture spans 9600 twips.
    return screenDotsPerInch() / 1440.0;
}

void MainView::setPicture(const QImage& picture)
{
    replacePicture(picture);
    m_shownInverted = false;
    m_frame.reset(); // placed again by the next pointer move over the new picture
    update();
}

void MainView::showLiveFrame(const QImage& frame)
{
    // A frame placed on a picture of another size could lie outside it.
    if (frame.size() != m_picture.size())
        m_frame.reset();
    replacePicture(frame);
    update();
}

void MainView::replacePicture(const QImage& picture)
{
    // Frames already in this format are shared, not copied.
    m_picture = picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
    // Only this copy is drawn over or inverted; m_picture keeps the picture as given.
    m_drawing = m_picture;
    resize(m_picture.size());
}

QSizeF MainView::sizeInTwips() const
{
    return QSizeF(m_picture.size()) / pixelsPerTwip();
}

void MainView::drawOver(const QImage& picture)
{
    if (m_drawing.isNull())
        return;
    QPainter painter(&m_drawing);
    // Source mode replaces the pixels outright instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
    painter.end();
    update();
}

void MainView::invertDrawing()
{
    m_drawing.invertPixels();
    update();
}

void MainView::toggleShownInversion()
{
    m_shownInverted = !m_shownInverted;
    update();
}

void MainView::setFrameVisible(bool visible)
{
    if (visible == m_frameVisible)
        return;
    m_frameVisible = visible;
    updateFrameArea();
}

void MainView::moveFrame(const Magnifier::Frame& frame)
{
    // Only the strips under the old and the new lines are painted again.
    updateFrameArea();
    m_frame = frame;
    updateFrameArea();
}

void MainView::updateFrameArea()
{
    if (m_frame)
        update(Magnifier::frameRegion(*m_frame, pixelsPerTwip()));
}

void MainView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.drawImage(area, m_drawing, area);
    if (m_shownInverted) {
        // Inverts what is on screen without touching m_drawing, so toggling twice restores the
        // view.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(area, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_frameVisible && m_frame)
        Magnifier::drawFrame(painter, *m_frame, pixelsPerTwip());
}

void MainView::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(event->position() / pixelsPerTwip());
    QWidget::mouseMoveEvent(event);
}

void MainView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the view does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void MainView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}
