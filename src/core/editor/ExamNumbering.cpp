/*
 * Finds the next free B超号 for a day by asking the database for the largest stored number in each
 * possible range. The day prefix comes from ReportEntry. The running part widens from three digits
 * until the nine-character limit.
 */
#include "editor/ExamNumbering.h"

#include "editor/ReportEntry.h"
#include "store/ExamDatabase.h"

#include <QSqlQuery>

namespace ExamNumbering
{

namespace
{

constexpr int kExamNumberCharacters = 9;

// The largest stored exam number from low to high, both included; nothing when none.
Result<std::optional<qint64>> largestStored(SqlDatabase& database, qint64 low, qint64 high)
{
    return database.readWithReconnect([&]() -> Result<std::optional<qint64>> {
        QSqlQuery query(database.connection());
        // The range is read through the exam number's index.
        if (Result<> prepared = database.prepare(
                query, QStringLiteral("SELECT max(%1) FROM %2 WHERE %1 BETWEEN ? AND ?")
                           .arg(quoteIdentifier(ExamColumns::ExamNo), quoteIdentifier(ExamColumns::Table)));
            !prepared)
            return failure(prepared.error());
        query.addBindValue(low);
        query.addBindValue(high);
        if (Result<> executed = database.exec(query); !executed)
            return failure(executed.error());
        // max() over no matching rows still returns one row holding NULL, which means nothing is
        // stored yet.
        if (!query.next() || query.isNull(0))
            return std::optional<qint64>();
        return std::optional<qint64>(query.value(0).toLongLong());
    });
}

} // namespace

Result<QString> nextExamNumber(SqlDatabase& database, const QDate& today)
{
    const QString day = ReportEntry::defaultNumber(today);
    // Each pass widens the running part by one digit. For the prefix "1217" and three digits, the
    // scale is 1000 and the range is 1217001 to 1217999. Four and five digits follow while the
    // total stays within nine characters.
    for (int digits = 3; day.size() + digits <= kExamNumberCharacters; ++digits) {
        qint64 scale = 1;
        for (int i = 0; i < digits; ++i)
            scale *= 10;
        const qint64 first = day.toLongLong() * scale + 1;
        const qint64 last = day.toLongLong() * scale + scale - 1;
        const Result<std::optional<qint64>> largest = largestStored(database, first, last);
        if (!largest)
            return failure(largest.error());
        if (!*largest)
            return QString::number(first);
        // Numbers continue after the largest stored one, so gaps below it are never reused. A
        // range filled up to its last number moves on to the next width.
        if (**largest < last)
            return QString::number(**largest + 1);
    }
    // Reached only when every width that fits nine characters has its last number stored.
    return failure(QStringLiteral("今天的B超号已经全部用过。"));
}

Result<QString> nextExamNumber(const QString& location, const QDate& today)
{
    Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(location);
    if (!exam)
        return failure(exam.error());
    return nextExamNumber((*exam)->database(), today);
}

} // namespace ExamNumbering
