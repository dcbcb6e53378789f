/*
 * A page window that shows one sheet of a shared ImageSurface at the picture's own fixed size,
 * copying only the exposed rectangle from the picture on each paint.
 */
#include "render/qovdoc.h"

#include "render/ImageSurface.h"

#include <QPaintEvent>
#include <QPainter>

qovdoc::qovdoc(std::shared_ptr<ImageSurface> surface, int sheet, QWidget* parent)
    : QWidget(parent), m_surface(std::move(surface)), m_sheet(sheet)
{
    setObjectName(QStringLiteral("qovdoc"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(sizeHint());
}

QSize qovdoc::sizeHint() const
{
    return m_surface->image(m_sheet).size();
}

void qovdoc::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_surface->image(m_sheet), event->rect());
}
