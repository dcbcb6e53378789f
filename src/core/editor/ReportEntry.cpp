#include "editor/ReportEntry.h"

#include "shared/ReportRecord.h"
#include "shared/TextRules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ReportEntry
{

QString examDateText(const QDate& startupDate)
{
    return TextRules::longDateText(startupDate);
}

QString defaultNumber(const QDate& startupDate)
{
    return QString::number(startupDate.month()) +
           QStringLiteral("%1").arg(startupDate.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> birthDate(const ReportForm& form)
{
    const QDate date = TextRules::parseDateBoxText(form.birthDateText);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QDate> examDate(const ReportForm& form)
{
    const QDate date = TextRules::parseDateText(form.examDateText);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

void copyIntoRecord(const ReportForm& form, ReportRecord& record, Copy copy)
{
    record.patientName = form.patientName;
    record.sex = form.sex;
    record.birthDate = birthDate(form).value_or(QDate());
    record.bedNo = form.bedNo;
    if (const auto date = examDate(form))
        record.examDate = *date;
    record.examNo = form.examNo;
    record.outpatientNo = form.outpatientNo;
    record.examPart = form.examPart;
    record.findingsText = form.findings;
    record.impressionText = form.impression;
    record.examDoctor = form.examDoctor;
    record.inpatientNo = form.inpatientNo;
    record.department = form.department;
    if (copy == Copy::OnClose)
        record.referringDoctor = form.referringDoctor;
}

std::optional<int> ageYears(const QString& text)
{
    bool numeric = false;
    const double value = QLocale::c().toDouble(TextRules::compatibilityFolded(text).trimmed(), &numeric);
    if (!numeric || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    // The calendar moves in whole years; an age that rounds to none counts as none.
    const double years = TextRules::roundHalfEven(value);
    if (years < 1 || years > 9999)
        return std::nullopt;
    return static_cast<int>(years);
}

QDate birthDateForAge(const QDate& startupDate, int years)
{
    return startupDate.addYears(-years);
}

int ageOn(const QDate& birthDate, const QDate& visitDate)
{
    int years = visitDate.year() - birthDate.year();
    // QDate::addYears moves 29 February to the 28th, where the birthday is kept.
    if (birthDate.addYears(years) > visitDate)
        --years;
    return std::max(1, years);
}

int ageSliderMaximum(int years)
{
    return years <= 100 ? 100 : years;
}

} // namespace ReportEntry
