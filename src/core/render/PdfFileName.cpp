/*
 * Builds the file names the PDF export proposes, from a report's patient name and date or from a
 * day or a range of days, and picks the folder its dialog opens in.
 */
#include "render/PdfFileName.h"

#include "shared/ReportRecord.h"

#include <QDir>
#include <QStandardPaths>

namespace
{

QString fileNamePart(QString text)
{
    static const QString notInNames = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || notInNames.contains(c))
            c = QLatin1Char('_');
    }
    // simplified trims the ends and collapses each run of whitespace to one space, which then
    // becomes "_": " 张 三/ " gives "张_三_".
    return text.simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
}

} // namespace

QString reportPdfFileName(const ReportRecord& report, QDate today)
{
    // A valid date equal to the record's zero date counts as unset, so the name takes today's
    // date.
    const bool dated = report.examDate.isValid() && report.examDate != ReportRecord::zeroDate();
    QStringList parts{QStringLiteral("超声报告")};
    if (const QString name = fileNamePart(report.patientName); !name.isEmpty())
        parts << name;
    parts << (dated ? report.examDate : today).toString(QStringLiteral("yyyyMMdd"));
    return parts.join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

QString registerBookPdfFileName(QDate today)
{
    return QStringLiteral("登记簿_") + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".pdf");
}

QString registerBookPdfFileName(QDate from, QDate to)
{
    const QString format = QStringLiteral("yyyyMMdd");
    return QStringLiteral("登记簿_%1-%2.pdf").arg(from.toString(format), to.toString(format));
}

QString pdfExportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}
