#pragma once

#include "editor/ReportEntry.h"

class Session;

// "保存": writes the exam in hand as one row of the exam table, and marks it saved to
// that row. The exam's own row (the one it was reopened from or saved to), still holding
// its number and the same patient name, is rewritten without a question. When another
// row with the same exam number exists the doctor chooses between a new row (Yes),
// overwriting that row (No) and giving up: the row is the exam's own when that still
// holds the number (under another patient's name), else the first such row in table
// order. The question names that row's patient and visit date, and
// when the patient is not the one in the editor, Yes is the default, so Enter never
// overwrites another patient. Every failure is told in a message naming its cause; no
// row is then written, and the exam is left as it is.
namespace ReportSaver
{

enum class Outcome {
    Added,       // a new row was written
    Overwritten, // the first row with the same exam number was rewritten
    Cancelled,   // the doctor chose Cancel on the duplicate question
    NotSaved,    // a message told why nothing was written
};

Outcome save(Session& session);
// Whether the outcome wrote a row (Added or Overwritten).
bool wroteRow(Outcome outcome);

// The question asked when the exam number is already stored in the row of this
// patient and visit date (a date column holding other text shows that text).
QString duplicateQuestion(const QString& storedName, const QVariant& storedVisitDate);

} // namespace ReportSaver
