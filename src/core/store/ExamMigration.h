#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// Bringing a workstation's exam file onto the shared server: every row of the file's
// `echosysset` is copied into the server's `echosysset` in stored order (so the register
// book keeps its order), in one transaction. Each value passes the same rules a save
// writes by (text widths, 32-bit numbers, single precision, dates); the first row the
// server cannot take stops the copy and the server keeps what it held before. The rows'
// DICOM identities (`echostudy`) go with them, and so do the picture files they name that
// can be read here (`echopicture`); those that cannot are named, and copy nothing.
namespace ExamMigration
{

struct Request {
    QString source; // an SQLite exam file
    QString target; // a postgresql:// location
    // Rows already on the server stay and the copies follow them; without it a
    // table holding rows is refused.
    bool append = false;
    // Told after every block of rows written: rows copied so far and rows in all.
    std::function<void(qint64 copied, qint64 total)> progress;
    // The time the copied pictures are stored at.
    QDateTime storedAt;
};

struct Outcome {
    qint64 rowsCopied = 0;
    bool tableCreated = false; // the server's database had no `echosysset` before
    int picturesCopied = 0;
    // One line for each picture a row names that was not copied, and why.
    QStringList picturesMissing;
};

Result<Outcome> copyExamFile(const Request& request);

} // namespace ExamMigration
