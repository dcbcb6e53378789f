/*
 * Checks and creates the tables described by CompanionTable in an SqlDatabase. present only asks
 * whether the table exists. usable and ensure also run a privilege query on PostgreSQL, while
 * SQLite is taken as allowing everything. ensure creates a missing table from its stored statement
 * and reports an existing table that the role may not use as a failure naming the privileges it
 * needs.
 */
#include "store/CompanionTable.h"

#include "store/SqlDatabase.h"

namespace CompanionTables
{

namespace
{

// A file's table is anyone's who may write the file.
Result<bool> grantedTable(SqlDatabase& database, const CompanionTable& table)
{
    // SQLite has no roles, so whoever opened the file may use every table in it.
    if (database.engine() == SqlEngine::Sqlite)
        return true;
    QSqlQuery query(database.connection());
    if (Result<> prepared = database.prepare(query, QStringLiteral("SELECT has_table_privilege(?, ?)"));
        !prepared)
        return failure(prepared.error());
    // The table name and the privilege list from the CompanionTable are bound as the two arguments
    // of has_table_privilege.
    query.addBindValue(table.name);
    query.addBindValue(table.privileges);
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    // A query that returns no row counts as not granted.
    return query.next() && query.value(0).toBool();
}

} // namespace

Result<bool> present(SqlDatabase& database, const CompanionTable& table)
{
    return database.hasTable(table.name);
}

Result<bool> usable(SqlDatabase& database, const CompanionTable& table)
{
    const Result<bool> there = present(database, table);
    // A failed lookup or a missing table is passed on as it is, with no privilege query.
    if (!there || !*there)
        return there;
    return grantedTable(database, table);
}

Result<> ensure(SqlDatabase& database, const CompanionTable& table)
{
    const Result<bool> there = present(database, table);
    if (!there)
        return failure(there.error());
    // A table just created is not checked for privileges afterwards.
    if (!*there)
        return database.exec(table.createStatement);
    const Result<bool> mayUse = grantedTable(database, table);
    if (!mayUse)
        return failure(mayUse.error());
    // The GRANT-style list is rewritten for the message; for example "SELECT, INSERT, DELETE"
    // becomes "SELECT、INSERT、DELETE".
    if (!*mayUse)
        return failure(
            QStringLiteral("数据库用户没有使用表 %1 的权限（需要 %2）")
                .arg(table.name,
                     QString(table.privileges).replace(QStringLiteral(", "), QStringLiteral("、"))));
    return {};
}

} // namespace CompanionTables
