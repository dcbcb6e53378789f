#include "render/qovdoc.h"

#include "render/ImageSurface.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace {
double screenDpi()
{
    // The same resolution twipsToPixels() uses for every window layout.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}
} // namespace

qovdoc::qovdoc(double widthTwips, double heightTwips, QWidget* parent)
    : QWidget(parent), m_surface(std::make_shared<ImageSurface>(widthTwips, heightTwips, screenDpi()))
{
    setObjectName(QStringLiteral("qovdoc"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(m_surface->image().size());
    m_surface->setChangedHandler([this] { update(); });
}

qovdoc::~qovdoc()
{
    m_surface->setChangedHandler({});
}

QSize qovdoc::sizeHint() const
{
    return m_surface->image().size();
}

void qovdoc::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_surface->image(), event->rect());
}
