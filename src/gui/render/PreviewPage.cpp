/*
 * Shows one sheet of an ImageSurface as a fixed-size opaque widget, either from a surface given up
 * front or from one made on first use by a drawer. surface() makes that surface when paintEvent or
 * a caller first asks for it. Repaints copy only the exposed rectangle of the sheet image.
 */
#include "render/PreviewPage.h"

#include "render/ImageSurface.h"

#include <QPaintEvent>
#include <QPainter>

PreviewPage::PreviewPage(std::shared_ptr<ImageSurface> surface, int sheet, QWidget* parent)
    : QWidget(parent), m_surface(std::move(surface)), m_sheet(sheet), m_size(m_surface->image(sheet).size())
{
    setObjectName(QStringLiteral("qovdoc"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(m_size);
}

PreviewPage::PreviewPage(Drawer draw, QSize size, QWidget* parent)
    : QWidget(parent), m_draw(std::move(draw)), m_size(size)
{
    setObjectName(QStringLiteral("qovdoc"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(m_size);
}

std::shared_ptr<ImageSurface> PreviewPage::surface() const
{
    // The drawer runs at most once: after it, m_surface is set. For a page built from a surface,
    // m_surface is never null, so m_draw is never called.
    if (!m_surface)
        m_surface = m_draw();
    return m_surface;
}

void PreviewPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), surface()->image(m_sheet), event->rect());
}
