/*
 * Renders one record's report page into a temporary A4 PDF through a PrinterSurface and returns
 * the file's bytes, or a failure whose message names the step that went wrong.
 */
#include "render/ReportPdf.h"

#include "render/PrinterSurface.h"
#include "render/ReportPage.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryFile>

Result<QByteArray> renderReportPdf(const ReportRecord& report, const SettingsStore& settings)
{
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("echo-report-XXXXXX.pdf")));
    if (!file.open())
        return failure(
            QStringLiteral("无法生成报告的 PDF：临时文件夹不能写入（%1）。").arg(QDir::tempPath()));
    // Closed again so that only its name is used: the printer writes the file itself, and the
    // QTemporaryFile object still removes it when the function returns.
    file.close();

    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(file.fileName());
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Portrait);
    pdf.setCreator(QStringLiteral("echo"));
    pdf.setDocName(QStringLiteral("超声报告"));
    {
        PrinterSurface surface(pdf);
        drawReportPage(surface, report, readReportPageTitles(settings, 1, true),
                       {settings.read(SettingsKeys::SubTitle), settings.read(SettingsKeys::NumberLabel)});
        surface.endDoc();
        if (surface.failed())
            return failure(QStringLiteral("无法生成报告的 PDF：文件写入失败（%1）。").arg(file.fileName()));
    }
    QFile written(file.fileName());
    // An empty file counts as a failure even when the painter reported no error.
    if (!written.open(QIODevice::ReadOnly) || written.size() == 0)
        return failure(QStringLiteral("无法生成报告的 PDF：读不回生成的文件（%1）。").arg(file.fileName()));
    return written.readAll();
}
