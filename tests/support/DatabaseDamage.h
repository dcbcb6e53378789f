#pragma once

#include "store/ExamDatabase.h"

#include <QFile>
#include <QSqlQuery>

// Exam databases with bytes changed on disk, as a failing disk or a crash leaves them.
namespace DatabaseDamage
{

// A distinctive exam number, stored as the three bytes 12 34 56 in the table and its index.
inline constexpr int MarkedNumber = 0x123456;

// Writes rows numbered 7, MarkedNumber and 9 into the exam database at path.
inline bool addMarkedRows(const QString& path)
{
    auto exam = ExamDatabase::open(path);
    if (!exam)
        return false;
    TableCursor& records = (*exam)->records();
    for (int number : {7, MarkedNumber, 9}) {
        records.addNew();
        if (!records.setValue(ExamColumns::ExamNo, number) ||
            !records.setValue(ExamColumns::Name, QStringLiteral("病人%1").arg(number)) || !records.update())
            return false;
    }
    return true;
}

// Where the first page of the named b-tree (table or index) lies in the file, and its size.
inline std::pair<qint64, qint64> pageOf(const QString& path, const QString& btree)
{
    SqlDatabase database;
    if (!database.open(path))
        return {-1, 0};
    QSqlQuery query(database.connection());
    query.exec(QStringLiteral("PRAGMA page_size"));
    query.next();
    const qint64 pageSize = query.value(0).toLongLong();
    query.prepare(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"));
    query.addBindValue(btree);
    query.exec();
    if (!query.next())
        return {-1, 0};
    return {(query.value(0).toLongLong() - 1) * pageSize, pageSize};
}

// The marked number in the exam number index one higher, as one flipped bit makes it:
// the index no longer finds that row.
inline bool damageExamNumberIndex(const QString& path)
{
    const auto [offset, size] = pageOf(path, ExamColumns::Table + QLatin1Char('_') + ExamColumns::ExamNo);
    QFile file(path);
    if (offset < 0 || !file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return false;
    QByteArray page = file.read(size);
    const qsizetype at = page.indexOf(QByteArray("\x12\x34\x56", 3));
    if (at < 0)
        return false;
    page[at + 2] = '\x57';
    return file.seek(offset) && file.write(page) == size;
}

// The exam table's first page made unreadable: the rows themselves are lost to the engine.
inline bool damageExamTable(const QString& path)
{
    const qint64 offset = pageOf(path, ExamColumns::Table).first;
    QFile file(path);
    return offset >= 0 && file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(QByteArray(1, '\0')) == 1; // no valid page type
}

} // namespace DatabaseDamage
