#pragma once

#include "SampleReport.h"
#include "render/PrinterSurface.h"
#include "render/ReportPage.h"

#include <QPageSize>
#include <QPrinter>

// One report page into a PDF file on A4, as 导出PDF writes it: the unit the report and
// register book benchmarks measure against.
inline void writeReportPdfPage(const QString& path, const ReportRecord& report,
                               const ReportPageLabels& labels)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrinterSurface surface(printer);
    drawReportPage(surface, report, sampleTitles(1), labels);
    surface.endDoc();
}
