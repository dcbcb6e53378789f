#include "render/PreviewPages.h"

#include "common/Twips.h"
#include "render/ImageSurface.h"
#include "render/PreviewPage.h"
#include "render/PrinterSurface.h"
#include "shared/Session.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>

namespace
{
QMdiSubWindow* subWindowOf(PreviewPage* page)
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

void PreviewPages::addPreviewPage()
{
    const QSizeF sheet = PrinterSurface::sheetSize(m_printer);
    auto surface = std::make_shared<ImageSurface>(m_session.viewRatio * sheet.width(),
                                                  m_session.viewRatio * sheet.height(), screenDotsPerInch());
    surface->setChangedHandler([this, target = surface.get()](int number) { repaint(target, number); });
    addPage(surface, 0);
}

void PreviewPages::addPage(const std::shared_ptr<ImageSurface>& surface, int sheet)
{
    m_closeButton.setVisible(true);

    auto* page = new PreviewPage(surface, sheet);
    page->setWindowTitle(QStringLiteral("预览 第 %1 页").arg(m_pages.size() + 1));
    m_pages.append(page);

    QMdiSubWindow* window = m_clientArea.addSubWindow(page, Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("previewPage%1").arg(m_pages.size()));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setContentsMargins(0, 0, 0, 0);
    window->setFixedSize(page->size());
    // Centred across the main window (to the left of it when wider), at nextPageTop.
    const int left = (m_frame.width() - page->width()) / 2;
    window->move(left, twipsToPixels(m_nextPageTop));
    window->show();
    m_nextPageTop += surface->height() + 283.5;
}

void PreviewPages::repaint(const ImageSurface* surface, int sheet) const
{
    for (const QPointer<PreviewPage>& page : m_pages)
        if (page && page->surface().get() == surface && page->sheet() == sheet)
            page->update();
}

void PreviewPages::continueOnNewPages(PreviewPage* page)
{
    if (!page)
        return;
    const std::shared_ptr<ImageSurface> surface = page->surface();
    surface->setContinuesOnNewSheets(true);
    surface->setSheetAddedHandler([this, target = std::weak_ptr<ImageSurface>(surface)](int sheet) {
        if (const auto alive = target.lock())
            addPage(alive, sheet);
    });
}

void PreviewPages::closePreviewPages()
{
    for (const QPointer<PreviewPage>& page : std::as_const(m_pages)) {
        if (!page)
            continue;
        // A renderer may still hold the surface: it must no longer reach these pages.
        page->surface()->setChangedHandler({});
        page->surface()->setSheetAddedHandler({});
        delete subWindowOf(page);
    }
    m_pages.clear();
    m_nextPageTop = 100;
    m_closeButton.setVisible(false);
}

PreviewPage* PreviewPages::page(int number) const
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
