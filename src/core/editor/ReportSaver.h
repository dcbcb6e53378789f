#pragma once

#include "editor/ReportEntry.h"

class Session;

// "保存": copies the editor into the report in hand and writes it as one row of the
// exam table. When a row with the same exam number exists the doctor chooses between
// a new row (Yes), overwriting the first such row in table order (No) and giving up;
// the question names that row's patient and visit date, and when the patient is not
// the one in the editor, Yes is the default, so Enter never overwrites another patient.
// Every failure is told in a message naming its cause; no row is then written, and
// the editor's texts are never touched.
namespace ReportSaver
{

enum class Outcome {
    Added,       // a new row was written
    Overwritten, // the first row with the same exam number was rewritten
    Cancelled,   // the doctor chose Cancel on the duplicate question
    NotSaved,    // a message told why nothing was written
};

Outcome save(const ReportForm& form, Session& session);

// The question asked when the exam number is already stored in the row of this
// patient and visit date (a date column holding other text shows that text).
QString duplicateQuestion(const QString& storedName, const QVariant& storedVisitDate);

} // namespace ReportSaver
