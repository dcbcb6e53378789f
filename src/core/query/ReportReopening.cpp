#include "query/ReportReopening.h"

#include "query/FigureTexts.h"
#include "shared/ReportRecord.h"
#include "store/ExamDatabase.h"

namespace ReportReopening
{

namespace
{

QString text(const TableCursor& row, const QString& column)
{
    return row.value(column).toString();
}

// A number column as the decimal text of its number.
QString numberText(const TableCursor& row, const QString& column)
{
    const QVariant value = row.value(column);
    return value.isNull() ? QString() : QString::number(value.toLongLong());
}

// A date column as a date; a null or unreadable one gives no date.
QDate date(const TableCursor& row, const QString& column)
{
    const QVariant value = row.value(column);
    return value.typeId() == QMetaType::QDate ? value.toDate() : QDate();
}

} // namespace

QString copyRowIntoRecord(const TableCursor& row, ReportRecord& record)
{
    using namespace ExamColumns;
    record.patientName = text(row, Name);
    record.sex = text(row, Sex);
    record.birthDate = date(row, BirthDate);
    record.bedNo = numberText(row, Bed);
    record.examDate = date(row, ExamDate);
    record.examNo = numberText(row, ExamNo);
    record.department = text(row, Department);
    record.outpatientNo = numberText(row, Outpatient);
    record.examPart = text(row, Part);
    record.findingsText = text(row, Findings);
    record.impressionText = text(row, Impression);
    record.examDoctor = text(row, Doctor);
    record.referringDoctor = text(row, Referrer);
    record.inpatientNo = numberText(row, Inpatient);
    record.result = text(row, ExamColumns::Result) == QStringLiteral("阴性") ? QStringLiteral("阴性")
                                                                             : QStringLiteral("阳性");
    record.imagePath1 = text(row, Image1);
    record.imagePath2 = text(row, Image2);
    record.imagePath3 = text(row, Image3);
    record.imagePath4 = text(row, Image4);
    const QVariant fee = row.value(Fee);
    return fee.isNull() ? QString() : FigureTexts::singleText(fee.toFloat());
}

} // namespace ReportReopening
