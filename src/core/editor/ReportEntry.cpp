/*
 * Links the editor's form to a stored report and fills in a blank one: blankForm seeds dates,
 * number, sex and the first entries of the settings' lists; birthDate and examDate parse the two
 * date boxes; recordOf maps the form onto a ReportRecord; the age helpers convert between the age
 * box and the birth date box. The settings are only read.
 */
#include "editor/ReportEntry.h"

#include "shared/ReportRecord.h"
#include "shared/TextRules.h"
#include "store/SettingsStore.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ReportEntry
{

namespace
{
// The first name of a list of the settings (doctors, departments), as its combo shows it.
QString firstOf(const SettingsStore& settings, const QString& section)
{
    // An entry's second member is the name shown; an empty section gives an empty string.
    const QList<SettingsStore::Entry> entries = settings.readSection(section);
    return entries.isEmpty() ? QString() : entries.first().second;
}
} // namespace

ReportForm blankForm(const QDate& today, const SettingsStore& settings)
{
    ReportForm form;
    form.examDateText = TextRules::longDateText(today);
    form.examNo = defaultNumber(today);
    form.birthDateText = TextRules::dateBoxText(today);
    form.sex = QStringLiteral("男");
    form.examDoctor = firstOf(settings, SettingsKeys::ExaminingDoctors.section);
    form.referringDoctor = firstOf(settings, SettingsKeys::ReferringDoctors.section);
    form.department = firstOf(settings, SettingsKeys::Departments.section);
    return form;
}

QString defaultNumber(const QDate& today)
{
    // Month unpadded, day padded to two digits: 9 June gives "6" + "09" = "609", 14 December "12"
    // + "14" = "1214".
    return QString::number(today.month()) + QStringLiteral("%1").arg(today.day(), 2, 10, QLatin1Char('0'));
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

ReportRecord recordOf(const ReportForm& form)
{
    ReportRecord record;
    record.referringDoctor = form.referringDoctor;
    record.patientName = form.patientName;
    record.sex = form.sex;
    // An invalid QDate stands for no birth date, while an undenoted examination date falls back to
    // the zero date.
    record.birthDate = birthDate(form).value_or(QDate());
    record.examDate = examDate(form).value_or(ReportRecord::zeroDate());
    record.bedNo = form.bedNo;
    record.outpatientNo = form.outpatientNo;
    record.examNo = form.examNo;
    // `negative` true gives "阴性", false "阳性".
    record.result = form.negative ? QStringLiteral("阴性") : QStringLiteral("阳性");
    record.department = form.department;
    record.examPart = form.examPart;
    record.findingsText = form.findings;
    record.impressionText = form.impression;
    record.examDoctor = form.examDoctor;
    record.inpatientNo = form.inpatientNo;
    return record;
}

std::optional<int> ageYears(const QString& text)
{
    bool numeric = false;
    // The C locale makes "." the decimal point whatever the system locale; the text is folded and
    // trimmed first.
    const double value = QLocale::c().toDouble(TextRules::compatibilityFolded(text).trimmed(), &numeric);
    if (!numeric || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    // The calendar moves in whole years; an age that rounds to none counts as none.
    const double years = TextRules::roundHalfEven(value);
    // Example: "0.5" rounds half to even to 0 and is refused, "1.5" and "2.5" both give 2; more
    // than 9999 years is refused too.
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
    // Example: born 15 March 1990, visit 14 March 2024: 34 years, but 15 March 2024 is after the
    // visit, so 33.
    int years = visitDate.year() - birthDate.year();
    // QDate::addYears moves 29 February to the 28th, where the birthday is kept.
    if (birthDate.addYears(years) > visitDate)
        --years;
    // A visit before the first birthday, or before the birth date itself, still gives 1.
    return std::max(1, years);
}

int ageSliderMaximum(int years)
{
    // Example: 80 gives 100, 120 gives 120.
    return years <= 100 ? 100 : years;
}

} // namespace ReportEntry
