#pragma once

#include "render/PreviewPage.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <functional>
#include <map>
#include <memory>

class ImageSurface;
class QAction;
class QMdiArea;
class QPrinter;
class QWidget;

// The stack of preview page windows in the main window's client area: each is the
// output's preview scale times the printer's sheet, centred across the main window, stacked
// downwards from 100 twips with 283.5 twips between pages. The toolbar's "关闭" button
// shows while pages are counted.
//
// A register book may run to thousands of pages, so its pages are drawn on demand: only
// the pages in view and next to it, plus the first and the last (which keep the client
// area's scroll range), have a window; a page's window and picture go again once it is
// scrolled away, and it is drawn afresh when it comes back.
class PreviewPages final : public QObject
{
    Q_OBJECT
public:
    // `scale` gives the preview's scale at the moment a page is added.
    PreviewPages(QWidget& frame, QMdiArea& clientArea, QPrinter& printer, QAction& closeButton,
                 std::function<float()> scale);

    void addPreviewPage();
    void closePreviewPages();

    // Draws page `number` (1..count) on a blank surface of the page's size.
    using PageDrawer = std::function<void(int number, ImageSurface& surface)>;
    // Until the next closePreviewPages, addPreviewPage adds pages that this draws on demand.
    void drawPagesOnDemand(PageDrawer draw);

    // Pages counted since the last closePreviewPages; a page closed while printing is
    // still counted.
    int count() const { return m_count; }
    // Page 1..count; null when that page was closed or has no window now.
    PreviewPage* page(int number) const;
    PreviewPage* newestPage() const { return page(m_count); }
    // Printing: the page just added goes again at once, its slot stays counted.
    void closeNewestPage();
    // The report preview: when the page's drawing runs past its end, as on the printer,
    // it continues on a further sheet, which is added below as a page of its own.
    void continueOnNewPages(PreviewPage* page);
    // Where the next page's top edge goes, in twips of the client area.
    double nextPageTop() const { return m_nextPageTop; }
    // The size of a page added now, in twips: the scale times the printer's sheet.
    QSizeF nextPageSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addPage(const std::shared_ptr<ImageSurface>& surface, int sheet);
    void placeWindow(int number, PreviewPage* page, double top);
    void closeWindow(int number);
    void repaint(const ImageSurface* surface, int sheet) const;
    // Gives windows to the on-demand pages near the view and takes them from the others.
    void showPagesInView();
    void scheduleShowPagesInView();

    QWidget& m_frame;
    QMdiArea& m_clientArea;
    QPrinter& m_printer;
    QAction& m_closeButton;
    std::function<float()> m_scale;
    int m_count = 0;
    std::map<int, QPointer<PreviewPage>> m_windows; // page number -> its window
    double m_nextPageTop = 0;

    PageDrawer m_drawOnDemand;
    double m_firstOnDemandTop = 0; // twips
    QSizeF m_onDemandSize;         // twips
    bool m_showScheduled = false;
};
