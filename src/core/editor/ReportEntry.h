#pragma once

#include <QDate>
#include <QString>
#include <optional>

class SettingsStore;
struct ReportRecord;

// What the editor's controls hold, as text, independent of the widgets.
struct ReportForm {
    QString patientName;               // name_
    QString sex;                       // xblist
    QString age = QStringLiteral("1"); // Agetext: an input aid for the birth date, never stored
    QString birthDateText;             // old_, "yyyy年mm月dd日" with "_" where a digit is missing
    QString examDateText;              // edate, long date form or "yyyy年mm月dd日"
    QString bedNo;                     // bed_
    QString examNo;                    // index_
    QString outpatientNo;              // inold_
    QString inpatientNo;               // zhuyuan
    QString department;                // hospitalpart
    QString examPart;                  // Text1
    QString findings;                  // Text2
    QString impression;                // Text3
    QString examDoctor;                // jclist
    QString referringDoctor;           // sjlist
    QString fee;                       // Text4
    bool negative = true;              // Option1 "阴性" selected, else Option2 "阳性"

    bool operator==(const ReportForm&) const = default;
};

namespace ReportEntry
{

// A new report written on `today`: the visit date (in the long date form), the day's
// number as B超号 ("mdd": 9 June -> 609, 14 December -> 1214; ExamNumbering then gives
// the next free number of the day), no outpatient or inpatient number (a date is no
// hospital number: a PACS would file every patient of the day under it), the birth date
// box at that day, "男", "阴性", and the first examining doctor, referring doctor and
// department of the settings' lists.
ReportForm blankForm(const QDate& today, const SettingsStore& settings);
QString defaultNumber(const QDate& today);

// The birth date the box denotes; nothing when it is no complete calendar date.
std::optional<QDate> birthDate(const ReportForm& form);
// The examination date the read-only box denotes (its own long form or the box form).
std::optional<QDate> examDate(const ReportForm& form);

// The report the form stands for, without pictures: every text, the result ("阴性" or
// "阳性") and the dates. A birth date box that holds no complete date gives no birth date
// (printed blank: never the date of an earlier patient); an examination date the box
// does not denote gives the zero date.
ReportRecord recordOf(const ReportForm& form);

// The age box rule: the age a text stands for, or nothing when the text is empty, not
// a number or below one whole year (the box goes back to "1" once the doctor leaves it).
std::optional<int> ageYears(const QString& text);
// Ages above this are refused.
constexpr int oldestAge = 150;
// The birth date `years` before `startupDate` (29 February falls back to the 28th).
QDate birthDateForAge(const QDate& startupDate, int years);
// The age in whole years that a birth date gives on the visit date (a birthday on 29
// February comes on 28 February in other years); at least 1, as the age box holds.
int ageOn(const QDate& birthDate, const QDate& visitDate);
// The age slider's upper end for an age: 100, or the age itself above 100.
int ageSliderMaximum(int years);

} // namespace ReportEntry
