#pragma once

#include "dicom/DicomStudy.h"
#include "shared/Result.h"
#include "store/CompanionTable.h"

#include <QHash>
#include <QString>
#include <optional>

class SqlDatabase;
class TableCursor;

// The DICOM identity of each exam row (see DicomStudy), kept in a table `echostudy`
// beside `echosysset` and keyed by the exam row's bookmark. A database made before the
// table existed lacks it: it is made when a save first needs it.
namespace StudyTable
{

inline const QString Table = QStringLiteral("echostudy");
const CompanionTable& table();

// The statement that makes the table, the same on both engines (IT runs it by hand
// where workstations may not create tables).
QString createStatement();
// Makes the table when the database lacks it; a failure when it cannot be made, or when
// this server role was not granted it.
Result<> ensure(SqlDatabase& database);
// Whether the database holds the table.
Result<bool> present(SqlDatabase& database);
// Whether it holds the table and this connection may read and write it (a server role
// may not have been granted it).
Result<bool> usable(SqlDatabase& database);

// The identity stored with the cursor's current row; nothing when there is none, when
// the table is missing or not granted, or when it was made for a row with another patient name, exam
// number or exam date (a row deleted by hand whose bookmark came back).
Result<std::optional<DicomStudy>> read(SqlDatabase& database, const TableCursor& row);
// Stores `study` with the cursor's current row, replacing what that row had, and takes
// the row's values as what it was made for; the caller's transaction holds it.
Result<> write(SqlDatabase& database, const TableCursor& row, DicomStudy& study);
// Copies the identities of rows that moved to another database (old bookmark -> new)
// into its table, inside the caller's transaction; a source without the table has none.
Result<> copy(SqlDatabase& from, SqlDatabase& to, const QHash<qint64, qint64>& movedRows);
// Renames the picture paths the identities give instance UIDs for (old path -> new), for
// a restored database whose pictures moved, so a resend replaces the same objects.
Result<> renamePictures(SqlDatabase& database, const QHash<QString, QString>& renamed);
// Removes the identity of the row with this bookmark (none stored is no failure).
Result<> remove(SqlDatabase& database, qint64 examRow);

} // namespace StudyTable
