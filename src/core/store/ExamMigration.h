#pragma once

#include "shared/Result.h"

#include <QString>
#include <functional>

// Bringing a workstation's exam file onto the shared server: every row of the file's
// `echosysset` is copied into the server's `echosysset` in stored order (so the register
// book keeps its order), in one transaction. Each value passes the same rules a save
// writes by (text widths, 32-bit numbers, single precision, dates); the first row the
// server cannot take stops the copy and the server keeps what it held before. The rows'
// DICOM identities (`echostudy`) go with them.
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
};

struct Outcome {
    qint64 rowsCopied = 0;
    bool tableCreated = false; // the server's database had no `echosysset` before
};

Result<Outcome> copyExamFile(const Request& request);

} // namespace ExamMigration
