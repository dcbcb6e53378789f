#include "store/DatabaseCheck.h"

#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace DatabaseCheck
{

namespace
{

// The engine's findings that concern an index alone: the table's rows are whole and
// rebuilding the index from them repairs the file.
bool concernsAnIndexOnly(const QString& problem)
{
    // Built once and reused on every call. It matches only at the start of a finding; for example
    // "row 17 missing from index x" matches, while a finding about a page or a row's contents does
    // not.
    static const QRegularExpression indexOnly(QStringLiteral(
        "^(row \\d+ missing from index |wrong # of entries in index |non-unique entry in index )"));
    return indexOnly.match(problem).hasMatch();
}

Result<Report> checkOpen(SqlDatabase& database)
{
    // A server keeps its own tables whole (write-ahead log, checksums): reaching it and
    // finding the table is the check a workstation can make.
    if (database.engine() == SqlEngine::PostgreSql)
        return Report{};
    QSqlQuery query(database.connection());
    if (Result<> run = database.prepare(query, QStringLiteral("PRAGMA integrity_check")); !run)
        return failure(run.error());
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    Report report;
    // A sound file yields a single "ok" row, so every other row is a finding.
    while (query.next()) {
        const QString line = query.value(0).toString();
        if (line != QStringLiteral("ok"))
            report.problems.append(line);
    }
    // With no findings the report keeps its default condition, Sound.
    if (report.problems.isEmpty())
        return report;
    // A single finding outside the three index-only forms makes the whole report Damaged; the list
    // is never empty here.
    report.condition = std::all_of(report.problems.cbegin(), report.problems.cend(), concernsAnIndexOnly)
                           ? Condition::IndexesDamaged
                           : Condition::Damaged;
    return report;
}

} // namespace

Result<Report> check(const QString& path)
{
    const Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(path);
    if (!exam)
        return failure(exam.error());
    return checkOpen((*exam)->database());
}

Result<QString> rebuildIndexes(const QString& path, const QDateTime& now)
{
    // A server location is refused before any copy or connection is made.
    if (ServerAddress::isServerLocation(path))
        return failure(QStringLiteral("服务器上的数据库由服务器维护，不能在工作站上重建索引。"));
    // The timestamp goes down to the second. A second rebuild within the same second gets the same
    // name, and QFile::copy does not overwrite an existing file, so that rebuild fails at the
    // copy.
    const QString copy = path + QStringLiteral(".bak-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // The copy is made before the database is opened, so a failure here leaves the file untouched.
    if (!QFile::copy(path, copy))
        return failure(QStringLiteral("无法建立数据库文件的副本：%1\r数据库没有修改。")
                           .arg(QDir::toNativeSeparators(copy)));
    const Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(path);
    if (!exam)
        return failure(exam.error());
    SqlDatabase& database = (*exam)->database();
    // REINDEX with no argument rebuilds every index in the file.
    if (Result<> rebuilt = database.exec(QStringLiteral("REINDEX")); !rebuilt)
        return failure(rebuilt.error());
    const Result<Report> after = checkOpen(database);
    if (!after)
        return failure(after.error());
    // When the file is still unsound after the rebuild, the backup copy is kept and the doctor
    // gets the same damage message as at start-up.
    if (after->condition != Condition::Sound)
        return failure(damagedMessage(path));
    // The copy's path is returned so the caller can say where the backup is.
    return copy;
}

QString damagedMessage(const QString& path)
{
    // The two adjacent literals are joined by the compiler, so "%" and "1" form the %1 that arg
    // fills in.
    return QStringLiteral(
               "数据库文件已经损坏：%"
               "1\r请停止使用它，用备份的数据库文件替换，或在“设置”的“用户辞典”页中点“检查数据库”。")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace DatabaseCheck
