#include "render/PrinterSurface.h"

#include <QPageLayout>
#include <QPrinter>
#include <cmath>

namespace
{
constexpr double kTwipsPerMillimeter = 1440.0 / 25.4;
}

PrinterSurface::PrinterSurface(QPrinter& printer) : m_printer(printer)
{
    // A PDF page has no unprintable edge: its corner is the origin, and the page is
    // centred like the preview. A printer draws from the corner of its printable area.
    m_printer.setFullPage(m_printer.outputFormat() == QPrinter::PdfFormat);
}

PrinterSurface::~PrinterSurface()
{
    endDoc();
}

QSizeF PrinterSurface::sheetSize(const QPrinter& printer)
{
    return printer.pageLayout().fullRect(QPageLayout::Millimeter).size() * kTwipsPerMillimeter;
}

double PrinterSurface::width() const
{
    return sheetSize(m_printer).width();
}

double PrinterSurface::height() const
{
    return sheetSize(m_printer).height();
}

double PrinterSurface::printableHeight() const
{
    return m_printer.pageRect(QPrinter::Millimeter).height() * kTwipsPerMillimeter;
}

bool PrinterSurface::ensureStarted()
{
    if (m_painter.isActive())
        return true;
    if (m_failed)
        return false;
    if (!m_painter.begin(&m_printer)) {
        m_failed = true;
        return false;
    }
    prepare(m_painter);
    m_sheets = 1;
    return true;
}

void PrinterSurface::paint(const std::function<void(QPainter&)>& draw)
{
    if (ensureStarted())
        draw(m_painter);
}

void PrinterSurface::newPage()
{
    if (!ensureStarted())
        return;
    m_printer.newPage();
    ++m_sheets;
    setCurrentX(0);
    setCurrentY(0);
}

void PrinterSurface::endDoc()
{
    // A document that cannot be finished (disk full, printer gone) has failed as well.
    if (m_painter.isActive() && !m_painter.end())
        m_failed = true;
    setCurrentX(0);
    setCurrentY(0);
}

QSize PrinterSurface::pictureDecodeSize(const QSizeF& twips) const
{
    // At the printer's resolution: only pictures finer than the printer are reduced.
    const double dpi = m_printer.resolution();
    return {static_cast<int>(std::lround(twips.width() * dpi / 1440.0)),
            static_cast<int>(std::lround(twips.height() * dpi / 1440.0))};
}
