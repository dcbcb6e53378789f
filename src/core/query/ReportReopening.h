#pragma once

#include "shared/Result.h"

#include <QString>

class TableCursor;
struct ReportRecord;

// "打开" in the query window: a stored row becomes the report in hand again.
namespace ReportReopening
{

// Copies the cursor's current row into the record: the text and date columns, the
// numbers as their decimal text, the picture paths, and the result ("阴性" only when
// stored exactly so, otherwise "阳性"). A null column empties its field, so nothing of
// an earlier report can reach this one through a later save. Returns the text the
// editor's fee box shows (empty for a null fee).
QString copyRowIntoRecord(const TableCursor& row, ReportRecord& record);

} // namespace ReportReopening
