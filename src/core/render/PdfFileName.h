#pragma once

#include <QDate>
#include <QString>

struct ReportRecord;

// The name the PDF export proposes for a report, "超声报告_<姓名>_<yyyyMMdd>.pdf", so that
// exported reports can be told apart in a folder. The exam date is used when it was set,
// otherwise `today`; a report without a name leaves the name part out. Characters that
// cannot stand in a file name (a slash in a typed name) become "_".
QString reportPdfFileName(const ReportRecord& report, QDate today);
// The name it proposes for the register book: "登记簿_<yyyyMMdd>.pdf", of the day; a
// book of a date range is named by it, "登记簿_<yyyyMMdd>-<yyyyMMdd>.pdf".
QString registerBookPdfFileName(QDate today);
QString registerBookPdfFileName(QDate from, QDate to);

// The folder the PDF export's file dialog starts in: the user's documents folder, or the
// home folder where there is none.
QString pdfExportFolder();
