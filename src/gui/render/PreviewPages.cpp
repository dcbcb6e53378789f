/*
 * Lays out preview pages as frameless sub windows stacked down the MDI client area, with positions
 * kept in twips. Pages are either added with a surface each, or, once drawPagesOnDemand is set,
 * only counted. In that case showPagesInView creates windows just for the pages near the view,
 * plus the first and the last, and deletes the others. Scrolling and viewport resizes schedule
 * that pass once per event-loop turn. closePreviewPages detaches the surfaces' handlers and resets
 * the count, the layout and the on-demand mode. The close action is shown while pages exist.
 */
#include "render/PreviewPages.h"

#include "common/Twips.h"
#include "render/ImageSurface.h"
#include "render/PreviewPage.h"
#include "render/PrinterSurface.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace
{
QMdiSubWindow* subWindowOf(PreviewPage* page)
{
    return page ? qobject_cast<QMdiSubWindow*>(page->parentWidget()) : nullptr;
}

constexpr double kPageGap = 283.5; // twips between two pages
} // namespace

PreviewPages::PreviewPages(QWidget& frame, QMdiArea& clientArea, QPrinter& printer, QAction& closeButton,
                           std::function<float()> scale)
    : QObject(&frame), m_frame(frame), m_clientArea(clientArea), m_printer(printer),
      m_closeButton(closeButton), m_scale(std::move(scale))
{
    connect(m_clientArea.verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PreviewPages::scheduleShowPagesInView);
    // Viewport resizes change which pages are in view, so they schedule the same pass as scrolling
    // does. The event is never consumed.
    m_clientArea.viewport()->installEventFilter(this);
}

bool PreviewPages::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        scheduleShowPagesInView();
    return QObject::eventFilter(watched, event);
}

QSizeF PreviewPages::nextPageSize() const
{
    return m_scale() * PrinterSurface::sheetSize(m_printer);
}

void PreviewPages::addPreviewPage()
{
    if (m_drawOnDemand) {
        m_closeButton.setVisible(true);
        // All on-demand pages share the size and start position taken when the first is counted.
        // Later pages are placed by index from these.
        if (m_count == 0) {
            m_firstOnDemandTop = m_nextPageTop;
            m_onDemandSize = nextPageSize();
        }
        ++m_count;
        m_nextPageTop += m_onDemandSize.height() + kPageGap;
        scheduleShowPagesInView();
        return;
    }
    const QSizeF size = nextPageSize();
    auto surface = std::make_shared<ImageSurface>(size.width(), size.height(), screenDotsPerInch());
    // The surface reports a changed sheet by number, and only the windows showing that sheet of
    // this surface are updated.
    surface->setChangedHandler([this, target = surface.get()](int number) { repaint(target, number); });
    addPage(surface, 0);
}

void PreviewPages::drawPagesOnDemand(PageDrawer draw)
{
    m_drawOnDemand = std::move(draw);
}

void PreviewPages::addPage(const std::shared_ptr<ImageSurface>& surface, int sheet)
{
    m_closeButton.setVisible(true);
    placeWindow(++m_count, new PreviewPage(surface, sheet), m_nextPageTop);
    // m_nextPageTop is in twips, so the next page starts one page height plus kPageGap below this
    // one.
    m_nextPageTop += surface->height() + kPageGap;
}

void PreviewPages::placeWindow(int number, PreviewPage* page, double top)
{
    page->setWindowTitle(QStringLiteral("预览 第 %1 页").arg(number));
    m_windows[number] = page;
    QMdiSubWindow* window = m_clientArea.addSubWindow(page, Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("previewPage%1").arg(number));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setContentsMargins(0, 0, 0, 0);
    window->setFixedSize(page->size());
    // Centred across the main window (to the left of it when wider), at its place in the
    // client area as it is scrolled now.
    const int left = (m_frame.width() - page->width()) / 2 - m_clientArea.horizontalScrollBar()->value();
    window->move(left, twipsToPixels(top) - m_clientArea.verticalScrollBar()->value());
    window->show();
}

void PreviewPages::closeWindow(int number)
{
    const auto found = m_windows.find(number);
    if (found == m_windows.end())
        return;
    delete subWindowOf(found->second);
    m_windows.erase(found);
}

void PreviewPages::repaint(const ImageSurface* surface, int sheet) const
{
    // The isDrawn test comes first, because calling surface() on an undrawn on-demand page would
    // draw it just to compare pointers.
    for (const auto& [number, page] : m_windows)
        if (page && page->isDrawn() && page->surface().get() == surface && page->sheet() == sheet)
            page->update();
}

void PreviewPages::continueOnNewPages(PreviewPage* page)
{
    if (!page)
        return;
    const std::shared_ptr<ImageSurface> surface = page->surface();
    surface->setContinuesOnNewSheets(true);
    // A weak pointer keeps the handler, which the surface itself stores, from holding its own
    // surface alive. Once the surface is gone, new sheets add nothing.
    surface->setSheetAddedHandler([this, target = std::weak_ptr<ImageSurface>(surface)](int sheet) {
        if (const auto alive = target.lock())
            addPage(alive, sheet);
    });
}

void PreviewPages::closePreviewPages()
{
    for (const auto& [number, page] : m_windows) {
        if (!page)
            continue;
        // A renderer may still hold the surface: it must no longer reach these pages.
        if (page->isDrawn()) {
            // Undrawn on-demand pages have no surface to detach. Calling surface() on them would
            // draw them.
            page->surface()->setChangedHandler({});
            page->surface()->setSheetAddedHandler({});
        }
        delete subWindowOf(page);
    }
    m_windows.clear();
    m_count = 0;
    m_drawOnDemand = {};
    m_nextPageTop = 100;
    m_closeButton.setVisible(false);
}

PreviewPage* PreviewPages::page(int number) const
{
    const auto found = m_windows.find(number);
    return found == m_windows.end() ? nullptr : found->second.data();
}

void PreviewPages::closeNewestPage()
{
    closeWindow(m_count);
}

void PreviewPages::scheduleShowPagesInView()
{
    // At most one pass is pending at a time. Scrolls and resizes before it runs all collapse into
    // that single pass.
    if (!m_drawOnDemand || m_showScheduled)
        return;
    m_showScheduled = true;
    // Once the scroll or the pages being added have settled.
    QTimer::singleShot(0, this, &PreviewPages::showPagesInView);
}

void PreviewPages::showPagesInView()
{
    m_showScheduled = false;
    if (!m_drawOnDemand || m_count == 0)
        return;
    const double step = m_onDemandSize.height() + kPageGap;
    const double twipsPerPixel = 1440.0 / screenDotsPerInch();
    const double viewTop = m_clientArea.verticalScrollBar()->value() * twipsPerPixel;
    const double viewBottom = viewTop + m_clientArea.viewport()->height() * twipsPerPixel;
    // Maps a twip position to a page number. Example: with the first page at 100 and a step of
    // 1000, y = 2600 gives floor(2.5) + 1 = 3.
    const auto pageAt = [&](double y) { return int(std::floor((y - m_firstOnDemandTop) / step)) + 1; };
    // The pages in view and one on either side; the first and the last hold the scroll range.
    const int from = std::max(1, pageAt(viewTop) - 1);
    const int to = std::min(m_count, pageAt(viewBottom) + 1);
    const auto wanted = [&](int number) {
        return number == 1 || number == m_count || (number >= from && number <= to);
    };

    // Every window outside the wanted set is deleted, along with entries whose page is already
    // gone.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if (it->second && wanted(it->first)) {
            ++it;
            continue;
        }
        delete subWindowOf(it->second);
        it = m_windows.erase(it);
    }
    // The list can repeat 1 or m_count. The contains test skips a repeat, because placeWindow has
    // already stored that number.
    QList<int> needed{1};
    for (int number = from; number <= to; ++number)
        needed.append(number);
    needed.append(m_count);
    const double dpi = screenDotsPerInch();
    for (const int number : std::as_const(needed)) {
        if (m_windows.contains(number))
            continue;
        const QSizeF size = m_onDemandSize;
        // The drawer captures its own copies of the page number, size and dpi, so it still draws
        // the right page if it runs after the on-demand settings change.
        auto* page = new PreviewPage(
            [draw = m_drawOnDemand, number, size, dpi] {
                auto surface = std::make_shared<ImageSurface>(size.width(), size.height(), dpi);
                draw(number, *surface);
                return surface;
            },
            ImageSurface::sheetPixels(size.width(), size.height(), dpi));
        placeWindow(number, page, m_firstOnDemandTop + (number - 1) * step);
    }
}
