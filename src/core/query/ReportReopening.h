#pragma once

#include "shared/ExamInHand.h"

class TableCursor;

// "打开" in the query window: a stored row becomes the report in hand again.
namespace ReportReopening
{

// The cursor's current row as the editor shows it: the texts, the dates as the date
// boxes show them, the numbers and the fee as their decimal text, the result ("阴性"
// only when stored exactly so, otherwise "阳性") and the picture paths. A null column
// gives an empty field, so nothing of an earlier report can reach this one through a
// later save.
StoredExam storedExam(const TableCursor& row);

} // namespace ReportReopening
