#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// A full check of an exam database file, as the start-up check and the settings dialog's
// "检查数据库" run it: a file that is not an exam database is refused as on opening. Each call opens a
// connection of its own, so a check may run on a worker thread while the windows go on.
namespace DatabaseCheck
{

enum class Condition {
    Sound,
    IndexesDamaged, // every row is whole; only the lookup indexes disagree with the table
    Damaged,        // the rows themselves are affected
};

struct Report {
    Condition condition = Condition::Sound;
    QStringList problems; // the engine's findings, in its words
};

// A failure when the file cannot be opened or is no database at all. A server database
// is sound when it can be reached and holds the exam table.
Result<Report> check(const QString& path);

// Copies the file beside itself as "<name>.bak-<yyyyMMdd-hhmmss>", rebuilds every index
// and checks the file again. Returns the copy's path; a failure when the copy cannot be
// made (nothing is then changed) or the file is still not sound afterwards.
Result<QString> rebuildIndexes(const QString& path, const QDateTime& now);

// What a doctor is told about a damaged file.
QString damagedMessage(const QString& path);

} // namespace DatabaseCheck
