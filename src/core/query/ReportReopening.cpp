/*
 * Turns the cursor's current row of the exam table into the report form the editor fills, together
 * with the row's picture paths and bookmark. Three helpers read a column as plain text, as the
 * decimal text of a whole number, or as a date box's text. Each helper gives an empty string for a
 * null column, so every field of the form is set afresh from this row alone.
 */
#include "query/ReportReopening.h"

#include "query/FigureTexts.h"
#include "shared/TextRules.h"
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

// A date column as its date box shows it; a null or unreadable one gives no date.
QString dateText(const TableCursor& row, const QString& column)
{
    const QVariant value = row.value(column);
    // Only a value already typed as a date is shown; any stored value of another type, even one
    // that reads like a date, leaves the field empty.
    return value.typeId() == QMetaType::QDate ? TextRules::dateBoxText(value.toDate()) : QString();
}

} // namespace

StoredExam storedExam(const TableCursor& row)
{
    using namespace ExamColumns;
    StoredExam stored;
    ReportForm& form = stored.form;
    form.patientName = text(row, Name);
    form.sex = text(row, Sex);
    form.birthDateText = dateText(row, BirthDate);
    form.bedNo = numberText(row, Bed);
    form.examDateText = dateText(row, ExamDate);
    form.examNo = numberText(row, ExamNo);
    form.department = text(row, Department);
    form.outpatientNo = numberText(row, Outpatient);
    form.examPart = text(row, Part);
    form.findings = text(row, Findings);
    form.impression = text(row, Impression);
    form.examDoctor = text(row, Doctor);
    form.referringDoctor = text(row, Referrer);
    form.inpatientNo = numberText(row, Inpatient);
    const QVariant fee = row.value(Fee);
    // The fee goes through single precision and its seven significant digits, so a stored 45.5
    // reopens as "45.5" and 30 as "30".
    form.fee = fee.isNull() ? QString() : FigureTexts::singleText(fee.toFloat());
    // Any other stored result, null included, reopens as positive.
    form.negative = text(row, ExamColumns::Result) == QStringLiteral("阴性");
    stored.pictures = {text(row, Image1), text(row, Image2), text(row, Image3), text(row, Image4)};
    stored.row = row.bookmark();
    return stored;
}

} // namespace ReportReopening
