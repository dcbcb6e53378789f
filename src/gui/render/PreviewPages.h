#pragma once

#include "render/PreviewPage.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class ImageSurface;
class QAction;
class QMdiArea;
class QPrinter;
class QWidget;
class Session;

// The stack of preview page windows in the main window's client area: each is
// viewRatio times the printer's sheet, centred across the main window, stacked
// downwards from 100 twips with 283.5 twips between pages. The toolbar's "关闭" button
// shows while pages are counted.
class PreviewPages final : public QObject
{
    Q_OBJECT
public:
    PreviewPages(QWidget& frame, QMdiArea& clientArea, const Session& session, QPrinter& printer,
                 QAction& closeButton);

    void addPreviewPage();
    void closePreviewPages();

    // Pages counted since the last closePreviewPages; a page closed while printing is
    // still counted.
    int count() const { return static_cast<int>(m_pages.size()); }
    // Page 1..count; null when that page was closed.
    PreviewPage* page(int number) const;
    PreviewPage* newestPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last().data(); }
    // Printing: the page just added goes again at once, its slot stays counted.
    void closeNewestPage();
    // The report preview: when the page's drawing runs past its end, as on the printer,
    // it continues on a further sheet, which is added below as a page of its own.
    void continueOnNewPages(PreviewPage* page);
    // Where the next page's top edge goes, in twips of the client area.
    double nextPageTop() const { return m_nextPageTop; }

private:
    void addPage(const std::shared_ptr<ImageSurface>& surface, int sheet);
    void repaint(const ImageSurface* surface, int sheet) const;

    QWidget& m_frame;
    QMdiArea& m_clientArea;
    const Session& m_session;
    QPrinter& m_printer;
    QAction& m_closeButton;
    QList<QPointer<PreviewPage>> m_pages;
    double m_nextPageTop = 0;
};
