#include "render/PreviewPages.h"

#include "common/Twips.h"
#include "render/PrinterSurface.h"
#include "render/qovdoc.h"
#include "shared/Session.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>

namespace {
QMdiSubWindow* subWindowOf(qovdoc* page)
{
    return page ? qobject_cast<QMdiSubWindow*>(page->parentWidget()) : nullptr;
}
} // namespace

PreviewPages::PreviewPages(QWidget& frame, QMdiArea& clientArea, const Session& session, QPrinter& printer,
                           QAction& closeButton)
    : QObject(&frame), m_frame(frame), m_clientArea(clientArea), m_session(session), m_printer(printer),
      m_closeButton(closeButton)
{
}

void PreviewPages::AddPreviewPage()
{
    m_closeButton.setVisible(true);

    const QSizeF sheet = PrinterSurface::sheetSize(m_printer);
    const double width = m_session.ViewRatio * sheet.width();
    const double height = m_session.ViewRatio * sheet.height();
    auto* page = new qovdoc(width, height);
    page->setWindowTitle(QStringLiteral("预览 第 %1 页").arg(m_pages.size() + 1));
    m_pages.append(page);

    QMdiSubWindow* window = m_clientArea.addSubWindow(page, Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("previewPage%1").arg(m_pages.size()));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setContentsMargins(0, 0, 0, 0);
    window->setFixedSize(page->size());
    // Centred across the main window (to the left of it when wider), at NextPageTop.
    const int left = (m_frame.width() - page->width()) / 2;
    window->move(left, twipsToPixels(m_nextPageTop));
    window->show();
    m_nextPageTop += height + 283.5;
}

void PreviewPages::ClosePreviewPages()
{
    for (const QPointer<qovdoc>& page : std::as_const(m_pages))
        if (QMdiSubWindow* window = subWindowOf(page))
            delete window;
    m_pages.clear();
    m_nextPageTop = 100;
    m_closeButton.setVisible(false);
}

qovdoc* PreviewPages::page(int number) const
{
    if (number < 1 || number > m_pages.size())
        return nullptr;
    return m_pages[number - 1].data();
}

void PreviewPages::closeNewestPage()
{
    if (QMdiSubWindow* window = subWindowOf(newestPage()))
        delete window;
}
