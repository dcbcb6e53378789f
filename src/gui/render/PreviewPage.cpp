#include "render/PreviewPage.h"

#include "render/ImageSurface.h"

#include <QPaintEvent>
#include <QPainter>

PreviewPage::PreviewPage(std::shared_ptr<ImageSurface> surface, int sheet, QWidget* parent)
    : QWidget(parent), m_surface(std::move(surface)), m_sheet(sheet)
{
    setObjectName(QStringLiteral("qovdoc"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(sizeHint());
}

QSize PreviewPage::sizeHint() const
{
    return m_surface->image(m_sheet).size();
}

void PreviewPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_surface->image(m_sheet), event->rect());
}
