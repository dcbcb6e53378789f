#pragma once

#include "editor/ReportEntry.h"

class Session;

// "保存": copies the editor into the report in hand and writes it as one row of the
// exam table. When a row with the same exam number exists the doctor chooses between
// a new row (Yes), overwriting the first such row in table order (No) and giving up.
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

// The question asked when the exam number is already stored.
QString duplicateQuestion();

} // namespace ReportSaver
