/*
 * Fills exam databases for tests in two ways. writeExamRows() goes through ExamDatabase's table
 * cursor, as a save does. storeRaw() writes one column with a plain UPDATE on the SQL connection
 * and bypasses the cursor. Neither returns an error: both abort the test program with qFatal when
 * any step fails.
 */
#include "ExamFixture.h"

#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QFileInfo>
#include <QSqlQuery>

void writeExamRows(const QString& path, const QList<ExamRow>& rows)
{
    // Server locations are never created here, only a missing file is. An existing file keeps its
    // rows, and the new ones are appended.
    if (!ServerAddress::isServerLocation(path) && !QFileInfo::exists(path)) {
        if (const Result<> created = createExamDatabase(path); !created)
            qFatal("cannot make the exam database: %s", qPrintable(created.error()));
    }
    auto exam = ExamDatabase::open(path);
    if (!exam)
        qFatal("cannot open the exam database: %s", qPrintable(exam.error()));
    TableCursor& cursor = (*exam)->records();
    for (const ExamRow& row : rows) {
        cursor.addNew();
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            // Columns absent from the row are never set, so they stay null.
            if (const Result<> set = cursor.setValue(it.key(), it.value()); !set)
                qFatal("cannot set %s: %s", qPrintable(it.key()), qPrintable(set.error()));
        }
        if (const Result<> written = cursor.update(); !written)
            qFatal("cannot write a row: %s", qPrintable(written.error()));
    }
}

void storeRaw(const QString& path, qint64 bookmark, const QString& column, const QVariant& value)
{
    SqlDatabase database;
    if (const Result<> opened = database.open(path); !opened)
        qFatal("cannot open %s: %s", qPrintable(path), qPrintable(opened.error()));
    QSqlQuery query(database.connection());
    query.prepare(
        QStringLiteral("UPDATE echosysset SET %1 = ? WHERE rowid = ?").arg(quoteIdentifier(column)));
    query.addBindValue(value);
    query.addBindValue(bookmark);
    if (const Result<> stored = database.exec(query); !stored)
        qFatal("cannot store a raw value: %s", qPrintable(stored.error()));
}
