/*
 * Connects to either a local SQLite file or a PostgreSQL server under one Qt connection name, and
 * walks a single table in rowid order through a cursor. SqlDatabase opens or creates the
 * connection and runs statements. It also caches each table's column specs and turns engine errors
 * into user messages. TableCursor copies the connection name, shared deadline, location and role
 * from it, so every query looks up whatever connection currently holds that name. The cursor reads
 * rows in blocks and buffers edits by column index until update writes them. Values pass through
 * valueToStored and storedToValue, which apply the width, range and date rules of each ColumnKind.
 */
#include "store/SqlDatabase.h"

#include "shared/FailureCause.h"
#include "shared/TextRules.h"
#include "store/DatabaseCheck.h"
#include "store/ServerConnection.h"

#include <algorithm>

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>
#include <QUrl>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{

// Rows fetched per read by moveFirst, moveNext and seek; setBookmark and findFirst ask for one row
// only.
constexpr int BlockSize = 512;

// Qt keeps connections in a process-wide registry keyed by name, so each SqlDatabase needs its
// own: the first two objects get names ending in 0 and 1.
QString uniqueConnectionName()
{
    // Atomic so objects built on different threads never draw the same number; relaxed order is
    // enough because only uniqueness matters.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("echo-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// SQLite opens by URI so that "mode=rw" refuses to create a missing file.
QString sqliteUri(const QString& path)
{
    // The path is made absolute so that a relative path is resolved once, here. Full encoding
    // keeps characters such as spaces or '#' from breaking the URI before the mode query is
    // appended.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=rw");
}

// Compares the first 16 bytes with the SQLite magic, including its trailing NUL byte. A file
// shorter than 16 bytes reads fewer bytes and so fails the comparison.
Result<> checkSqliteHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法读取数据库文件：%1").arg(QDir::toNativeSeparators(path)));
    // An empty file is a valid empty database to SQLite, but never one of ours.
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        return failure(QStringLiteral("文件不是本系统的数据库：%1").arg(QDir::toNativeSeparators(path)));
    return {};
}

// Text bound as '' rather than NULL: Qt binds a null QString as NULL.
QString nonNullText(QString text)
{
    // reserve allocates storage, which is what makes a null QString non-null; the text itself
    // stays empty.
    if (text.isNull())
        text.reserve(1);
    return text;
}

} // namespace

// Doubles every embedded double quote and wraps the result in quotes, e.g. a"b becomes "a""b", so
// a name cannot end the identifier early. For PostgreSQL the quoted form is also passed as text to
// to_regclass, which keeps case and unusual characters.
QString quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Server locations use ServerConnection's wording; a location that fails to parse falls back to a
// default ServerAddress. For files, the native code is SQLite's extended result code. Only the
// directory case is matched at full width. The rest are matched on the primary code in the low 8
// bits: 1544 & 0xff is 8, which would otherwise fall under the read-only-file message.
QString describeSqlError(const QSqlError& error, const QString& location, DatabaseRole role)
{
    if (ServerAddress::isServerLocation(location))
        return ServerConnection::describeError(error,
                                               ServerAddress::parse(location).value_or(ServerAddress()));
    const QString& path = location;
    const QString file = QDir::toNativeSeparators(path);
    // toInt yields 0 for an empty or non-numeric native code, and 0 reaches the default branch.
    const int extendedCode = error.nativeErrorCode().toInt();
    // SQLITE_READONLY_DIRECTORY: the file may be writable, its folder takes no journal.
    if (extendedCode == 1544)
        return QStringLiteral("数据库文件所在的文件夹是只读的，不能写入：%1").arg(file);
    const int code = extendedCode & 0xff;
    switch (code) {
    case 3:  // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return QStringLiteral("没有权限访问数据库文件：%1").arg(file);
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return QStringLiteral("数据库文件正被其他程序使用，请稍后再试：%1").arg(file);
    case 8: // SQLITE_READONLY
        return QStringLiteral("数据库文件是只读的，不能写入：%1").arg(file);
    case 10: // SQLITE_IOERR
        return QStringLiteral("读写数据库文件时出错：%1").arg(file);
    case 11: // SQLITE_CORRUPT
        // 检查数据库 checks the exam database only; a dictionary is restored or made anew.
        if (role == DatabaseRole::PhraseDictionary)
            return QStringLiteral(
                       "用户辞典文件已经损坏：%1\r请用备份的用户辞典文件替换它，或在“设置”的“用户辞典”页中"
                       "点“新建”建立新的用户辞典。")
                .arg(file);
        // Any other role gets DatabaseCheck's message, built from the raw path rather than the
        // native-separator form.
        return DatabaseCheck::damagedMessage(path);
    case 26: // SQLITE_NOTADB
        return QStringLiteral("文件不是本系统的数据库，或已经损坏：%1").arg(file);
    case 13: // SQLITE_FULL
        return QStringLiteral("磁盘已满，数据库文件无法写入：%1").arg(file);
    case 14: // SQLITE_CANTOPEN
        return QStringLiteral("无法打开数据库文件：%1").arg(file);
    default:
        // Unmapped codes show the driver's own text, passed through readableCause.
        return QStringLiteral("数据库操作失败：%1\n%2").arg(file, readableCause(error.text()));
    }
}

// Width matters only for Text: a width of 20 gives VARCHAR(20) on PostgreSQL and TEXT(20) on
// SQLite. Every other kind has one type on both engines.
QString ColumnSpec::declaredType(SqlEngine engine) const
{
    switch (kind) {
    case ColumnKind::Text:
        // TEXT(n) is no type to PostgreSQL; varchar(n) counts characters as we do.
        return (engine == SqlEngine::PostgreSql ? QStringLiteral("VARCHAR(%1)") : QStringLiteral("TEXT(%1)"))
            .arg(width);
    case ColumnKind::Memo:
        return QStringLiteral("TEXT");
    case ColumnKind::Date:
        return QStringLiteral("DATE");
    case ColumnKind::Long:
        return QStringLiteral("INTEGER");
    case ColumnKind::Single:
        return QStringLiteral("REAL");
    }
    // Reached only for a kind value outside the enumerators.
    return QStringLiteral("TEXT");
}

// Reads back the type each engine reports. SQLite's table_info gives the declared text, e.g.
// "TEXT(20)"; PostgreSQL's format_type gives "character varying(20)". After upper-casing, both
// match the sized pattern and yield Text with width 20.
ColumnSpec ColumnSpec::fromDeclared(const QString& name, const QString& declaredType)
{
    const QString type = declaredType.trimmed().toUpper();
    static const QRegularExpression sized(
        QStringLiteral("^(?:TEXT|VARCHAR|CHARACTER VARYING)\\s*\\(\\s*(\\d+)\\s*\\)$"));
    if (const auto match = sized.match(type); match.hasMatch())
        return {name, ColumnKind::Text, match.captured(1).toInt()};
    if (type == QStringLiteral("DATE"))
        return {name, ColumnKind::Date, 0};
    if (type == QStringLiteral("INTEGER"))
        return {name, ColumnKind::Long, 0};
    if (type == QStringLiteral("REAL"))
        return {name, ColumnKind::Single, 0};
    // Anything unrecognised, including plain TEXT, becomes Memo; Memo has no width check when
    // written.
    return {name, ColumnKind::Memo, 0};
}

// ---------------------------------------------------------------------------------------

SqlDatabase::SqlDatabase() : m_connectionName(uniqueConnectionName()) {}

// Closing removes the name from Qt's registry, so it is not left behind once the object is gone.
SqlDatabase::~SqlDatabase()
{
    close();
}

// When serverWentSilent reports true, the no-answer message for the location replaces the driver's
// error.
std::unexpected<QString> SqlDatabase::engineFailure(const QSqlError& error) const
{
    if (serverWentSilent())
        return failure(ServerConnection::noAnswer(m_location));
    return failure(describeSqlError(error, m_location, m_role));
}

// close runs first so the connection name is free for addDatabase; a blank location therefore
// fails with the previous connection already closed.
Result<> SqlDatabase::open(const QString& location)
{
    close();
    if (location.trimmed().isEmpty())
        return failure(QStringLiteral("没有指定数据库文件。"));
    if (ServerAddress::isServerLocation(location))
        return openServer(location);
    return openFile(location);
}

// These checks come before opening to give a specific message for a missing path, a folder, or a
// non-SQLite file. The rw mode would refuse a missing file in any case.
Result<> SqlDatabase::openFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failure(QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(path)));
    if (!info.isFile())
        return failure(QStringLiteral("这不是一个数据库文件：%1").arg(QDir::toNativeSeparators(path)));
    if (Result<> header = checkSqliteHeader(path); !header)
        return header;
    if (Result<> opened = openConnection(path); !opened)
        return opened;
    // The header can lie; reading the schema proves the file is a database.
    Result<> schema = exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // Closing on failure keeps the object from staying open on a file whose schema cannot be read.
    if (!schema)
        close();
    return schema;
}

// Opens the server connection under this object's name. On success the engine is switched to
// PostgreSQL.
Result<> SqlDatabase::openServer(const QString& uri)
{
    const Result<ServerAddress> address = ServerAddress::parse(uri);
    if (!address)
        return failure(address.error());
    if (Result<> opened = ServerConnection::open(m_connectionName, *address); !opened)
        return opened;
    // The deadline is made once and then kept across reconnections. Cursors holding the shared
    // pointer therefore keep watching the same object.
    if (!m_deadline)
        m_deadline = std::make_shared<ServerDeadline>();
    m_location = uri.trimmed();
    m_engine = SqlEngine::PostgreSql;
    return {};
}

// For a server, create is the same as open; tables are made later with createTable.
Result<> SqlDatabase::create(const QString& location)
{
    close();
    if (location.trimmed().isEmpty())
        return failure(QStringLiteral("没有指定数据库文件。"));
    // Server locations return here before any of the file checks below.
    if (ServerAddress::isServerLocation(location))
        return openServer(location);
    const QString& path = location;
    const QString shown = QDir::toNativeSeparators(path);
    if (QFileInfo::exists(path))
        return failure(QStringLiteral("文件已经存在，不能在它上面新建数据库：%1").arg(shown));
    if (!QFileInfo(path).absoluteDir().exists())
        return failure(QStringLiteral("文件夹不存在，无法新建数据库：%1").arg(shown));
    // NewOnly claims the name atomically, so a file that appears meanwhile is not overwritten.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failure(
            QStringLiteral("无法新建数据库文件：%1\n%2").arg(shown, readableCause(file.errorString())));
    // The zero-byte file is closed again at once. SQLite takes it as a new empty database when the
    // connection opens it.
    file.close();
    Result<> opened = openConnection(path);
    // A failed connection removes the file it just made, so a failed create leaves no empty file
    // behind.
    if (!opened)
        QFile::remove(path);
    return opened;
}

// Registers a QSQLITE connection under this object's name and opens the file by URI.
Result<> SqlDatabase::openConnection(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // The URI option makes the driver accept the string from sqliteUri. The busy timeout waits up
    // to 3000 ms for another process's lock before reporting SQLITE_BUSY.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=3000"));
    db.setDatabaseName(sqliteUri(path));
    if (!db.open()) {
        const QString error = describeSqlError(db.lastError(), path, m_role);
        // The error is read before the handle is dropped. The local handle is then released before
        // removeDatabase, because Qt expects no copies of a connection to remain when it is
        // removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        return failure(error);
    }
    // Location and engine are set only after a successful open.
    m_location = path;
    m_engine = SqlEngine::Sqlite;
    return {};
}

// Does nothing when the name is not registered. Otherwise it closes and removes the connection.
void SqlDatabase::close()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The inner scope destroys this handle before removeDatabase, for the same reason as in
        // openConnection.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_location.clear();
    // The column cache is dropped because the next open may reach a different database.
    m_columns.clear();
}

// An empty location means the object was never opened or has been closed.
Result<> SqlDatabase::reconnectIfLost()
{
    if (m_location.isEmpty())
        return failure(QStringLiteral("数据库没有打开。"));
    if (isOpen())
        return {};
    // Qt's driver marks a connection the server dropped as closed; queries made on it
    // before are stale, but the cursors keep only its name and go on with the new one.
    const QString location = m_location;
    // open calls close, which clears m_location. On success open sets the location again; on
    // failure it is restored below.
    Result<> opened = open(location);
    // A server still away keeps its place: the next try connects to it again.
    if (!opened)
        m_location = location;
    return opened;
}

// contains is checked first so database() is never asked for a name that was never added.
bool SqlDatabase::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

// Passing false never reopens the connection; an unregistered name gives an invalid handle.
QSqlDatabase SqlDatabase::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Each of these calls holds a Watch from watchServer until it returns, and reports failures
// through engineFailure.
Result<> SqlDatabase::exec(const QString& statement)
{
    const ServerDeadline::Watch watch = watchServer();
    QSqlQuery query(connection());
    if (!query.exec(statement))
        return engineFailure(query.lastError());
    return {};
}

Result<> SqlDatabase::prepare(QSqlQuery& query, const QString& statement)
{
    const ServerDeadline::Watch watch = watchServer();
    if (!query.prepare(statement))
        return engineFailure(query.lastError());
    return {};
}

Result<> SqlDatabase::exec(QSqlQuery& query)
{
    const ServerDeadline::Watch watch = watchServer();
    if (!query.exec())
        return engineFailure(query.lastError());
    return {};
}

// Results are cached per table name until close or rollback clears the cache. An empty result
// means the table does not exist; it is reported as a failure and not cached.
Result<QList<ColumnSpec>> SqlDatabase::columns(const QString& table)
{
    if (!isOpen())
        return failure(QStringLiteral("数据库没有打开。"));
    // A cached entry is returned without touching the engine.
    if (const auto known = m_columns.constFind(table); known != m_columns.cend())
        return *known;
    const ServerDeadline::Watch watch = watchServer();
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    // PostgreSQL binds the quoted name for to_regclass. rowid is left out so the bookmark column
    // never appears as a table column.
    if (m_engine == SqlEngine::PostgreSql) {
        query.prepare(QStringLiteral("SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                                     "WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT attisdropped "
                                     "AND attname <> 'rowid' ORDER BY attnum"));
        query.addBindValue(quoteIdentifier(table));
    } else {
        query.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    }
    if (!query.exec())
        return engineFailure(query.lastError());
    // PostgreSQL rows here are (name, type); SQLite's table_info rows are (cid, name, type, ...),
    // hence the different positions.
    const int typeField = m_engine == SqlEngine::PostgreSql ? 1 : 2;
    const int nameField = m_engine == SqlEngine::PostgreSql ? 0 : 1;
    QList<ColumnSpec> result;
    while (query.next())
        result.append(
            ColumnSpec::fromDeclared(query.value(nameField).toString(), query.value(typeField).toString()));
    // An error while stepping leaves a valid lastError, which tells it apart from simply running
    // out of rows.
    if (query.lastError().isValid())
        return engineFailure(query.lastError());
    // Both engines return no rows for a missing table: to_regclass gives NULL, and SQLite's
    // table_info lists nothing.
    if (result.isEmpty())
        return failure(QStringLiteral("数据库中没有表“%1”：%2").arg(table, shownLocation(m_location)));
    m_columns.insert(table, result);
    return result;
}

// On PostgreSQL, to_regclass returns NULL for a missing table, so oid = NULL matches nothing and
// the count is 0, giving false. SQLite compares the bare name with the names stored in
// sqlite_master.
Result<bool> SqlDatabase::hasTable(const QString& table)
{
    const bool server = m_engine == SqlEngine::PostgreSql;
    const Result<qint64> count = countOf(
        server ? QStringLiteral("SELECT count(*) FROM pg_class WHERE oid = to_regclass(?)")
               : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
        server ? quoteIdentifier(table) : table);
    if (!count)
        return failure(count.error());
    return *count > 0;
}

// On PostgreSQL only user triggers are counted; internal ones that the server makes for
// constraints are excluded.
Result<int> SqlDatabase::triggerCount(const QString& table)
{
    const bool server = m_engine == SqlEngine::PostgreSql;
    const Result<qint64> count =
        countOf(server ? QStringLiteral("SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass(?) "
                                        "AND NOT tgisinternal")
                       : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' "
                                        "AND tbl_name = ?"),
                server ? quoteIdentifier(table) : table);
    if (!count)
        return failure(count.error());
    return int(*count);
}

// Runs a count query with one bound name. Prepare and exec failures arrive already described, and
// are passed on as they are.
Result<qint64> SqlDatabase::countOf(const QString& statement, const QString& name)
{
    const ServerDeadline::Watch watch = watchServer();
    QSqlQuery query(connection());
    if (Result<> prepared = prepare(query, statement); !prepared)
        return failure(prepared.error());
    query.addBindValue(name);
    if (Result<> executed = exec(query); !executed)
        return failure(executed.error());
    // A count query always returns one row, so a missing row means the step itself failed.
    if (!query.next())
        return engineFailure(query.lastError());
    return query.value(0).toLongLong();
}

// Each column becomes a quoted name plus its engine type, e.g. ("Name", Text, 20) gives "Name"
// VARCHAR(20) on PostgreSQL. On SQLite the table's implicit rowid serves as the bookmark.
Result<> SqlDatabase::createTable(const QString& table, const QList<ColumnSpec>& columns)
{
    QStringList definitions;
    for (const ColumnSpec& column : columns)
        definitions.append(quoteIdentifier(column.name) + QLatin1Char(' ') + column.declaredType(m_engine));
    // PostgreSQL has no rowid of its own: the bookmark column comes last, after the
    // table's own columns, so their order and names stay those of the file.
    if (m_engine == SqlEngine::PostgreSql)
        definitions.append(QStringLiteral("rowid BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
    return exec(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(quoteIdentifier(table), definitions.join(QStringLiteral(", "))));
}

// The index name joins table and column, e.g. table Score and column Date give "Score_Date".
// Repeating the same pair fails because that name already exists.
Result<> SqlDatabase::createIndex(const QString& table, const QString& column)
{
    return exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                    .arg(quoteIdentifier(table + QLatin1Char('_') + column), quoteIdentifier(table),
                         quoteIdentifier(column)));
}

// Uses Qt's transaction on the current connection, and reads any error from the connection.
Result<> SqlDatabase::transaction()
{
    const ServerDeadline::Watch watch = watchServer();
    if (!connection().transaction())
        return engineFailure(connection().lastError());
    return {};
}

// Opens a transaction that takes the write lock at its start.
Result<> SqlDatabase::transactionForWriting(const QString& table)
{
    // BEGIN IMMEDIATE takes SQLite's write lock at the start, so two savers cannot both read and
    // then clash when upgrading to write. The table name is not used on this engine.
    if (m_engine == SqlEngine::Sqlite)
        return exec(QStringLiteral("BEGIN IMMEDIATE"));
    // SHARE ROW EXCLUSIVE conflicts with itself and with every write, not with reading:
    // one save at a time, as SQLite's write lock gives. A row lock would not do: the row
    // a duplicate check finds missing cannot be locked.
    if (Result<> begun = transaction(); !begun)
        return begun;
    Result<> locked =
        exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoteIdentifier(table)));
    // The rollback result is discarded so the caller sees the lock error.
    if (!locked)
        (void)rollback();
    return locked;
}

Result<> SqlDatabase::commit()
{
    const ServerDeadline::Watch watch = watchServer();
    if (!connection().commit())
        return engineFailure(connection().lastError());
    return {};
}

// Rolls back the open transaction on the current connection.
Result<> SqlDatabase::rollback()
{
    // A table made in the transaction is gone again.
    m_columns.clear();
    // The cache is cleared even when the rollback itself fails.
    const ServerDeadline::Watch watch = watchServer();
    if (!connection().rollback())
        return engineFailure(connection().lastError());
    return {};
}

// The query itself is built by selectDateRangeOnce, run through readWithReconnect.
Result<QSqlQuery> SqlDatabase::selectDateRange(const QString& table, const QString& dateColumn,
                                               const QDate& from, const QDate& to, const QString& orderColumn,
                                               const QStringList& columnNames)
{
    return readWithReconnect(
        [&] { return selectDateRangeOnce(table, dateColumn, from, to, orderColumn, columnNames); });
}

// Returns only the bookmarks of rows whose date falls in the range.
Result<QList<qint64>> SqlDatabase::bookmarksInDateRange(const QString& table, const QString& dateColumn,
                                                        const QDate& from, const QDate& to)
{
    // With no column names the select list is rowid alone, so value(0) is the bookmark. With no
    // order column the rows come in rowid order.
    Result<QSqlQuery> query = selectDateRange(table, dateColumn, from, to, {}, {});
    if (!query)
        return failure(query.error());
    QList<qint64> bookmarks;
    while (query->next())
        bookmarks.append(query->value(0).toLongLong());
    // Errors while stepping are described from the location without a role, and not through
    // engineFailure.
    if (query->lastError().isValid())
        return failure(describeSqlError(query->lastError(), location()));
    return bookmarks;
}

// Every named column is checked against the cached specs before any SQL is built, so only known
// names reach the statement.
Result<QSqlQuery> SqlDatabase::selectDateRangeOnce(const QString& table, const QString& dateColumn,
                                                   const QDate& from, const QDate& to,
                                                   const QString& orderColumn, const QStringList& columnNames)
{
    const Result<QList<ColumnSpec>> known = columns(table);
    if (!known)
        return failure(known.error());
    const auto isColumn = [&known](const QString& name) {
        return std::any_of(known->begin(), known->end(),
                           [&name](const ColumnSpec& c) { return c.name == name; });
    };
    // Empty names are skipped: {"Date", "", "Name"} checks Date and Name only.
    for (const QString& name : QStringList{dateColumn, orderColumn} + columnNames) {
        if (!name.isEmpty() && !isColumn(name))
            return failure(QStringLiteral("表“%1”中没有“%2”这一列。").arg(table, name));
    }
    // Both dates must be valid, since dateRangeBounds formats them as ISO text.
    if (!from.isValid() || !to.isValid())
        return failure(QStringLiteral("查询的起止日期无效。"));
    // rowid always comes first, so column i of columnNames is query value i + 1.
    QStringList selected{QStringLiteral("rowid")};
    for (const QString& name : columnNames)
        selected.append(quoteIdentifier(name));
    // Without an explicit order an engine may return the rows in index order; rowid is
    // stored order. Empty values sort first on both engines.
    QString order = QStringLiteral("rowid");
    if (!orderColumn.isEmpty())
        order = quoteIdentifier(orderColumn) + QStringLiteral(" NULLS FIRST, rowid");
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    if (Result<> prepared =
            prepare(query, QStringLiteral("SELECT %1 FROM %2 WHERE %3 BETWEEN ? AND ? ORDER BY %4")
                               .arg(selected.join(QStringLiteral(", ")), quoteIdentifier(table),
                                    quoteIdentifier(dateColumn), order));
        !prepared)
        return failure(prepared.error());
    // The bounds bind to the two placeholders, in order.
    const auto [lowest, highest] = dateRangeBounds(from, to);
    query.addBindValue(lowest);
    query.addBindValue(highest);
    if (Result<> executed = exec(query); !executed)
        return failure(executed.error());
    // The query is returned forward-only and positioned before its first row.
    return query;
}

// Turns the two dates into the values bound for BETWEEN.
std::pair<QVariant, QVariant> SqlDatabase::dateRangeBounds(const QDate& from, const QDate& to) const
{
    // A server's date column holds dates alone. A file's holds text, where
    // "2002-06-09 08:30" sorts after "2002-06-09": "~" sorts after every character a
    // time of day is written with, and before the next day.
    const QString last = to.toString(Qt::ISODate);
    // From 2002-06-01 to 2002-06-09 on SQLite this gives "2002-06-01" and "2002-06-09~".
    // "2002-06-01 07:00" still sorts above the lower bound, because a prefix sorts first.
    // "2002-06-10" sorts above the upper bound and is left out.
    return {from.toString(Qt::ISODate), m_engine == SqlEngine::PostgreSql ? last : last + QLatin1Char('~')};
}

// ---------------------------------------------------------------------------------------

Result<TableCursor> TableCursor::open(SqlDatabase& database, const QString& table)
{
    // The column list is taken once, from the database's cache, when the cursor opens.
    Result<QList<ColumnSpec>> columns = database.columns(table);
    if (!columns)
        return failure(columns.error());
    return TableCursor(database, table, std::move(*columns));
}

// Keeps no pointer to the SqlDatabase. The connection is looked up by name on every query, and the
// deadline is shared.
TableCursor::TableCursor(const SqlDatabase& database, QString table, QList<ColumnSpec> columns)
    : m_connection(database.connectionName()), m_deadline(database.m_deadline),
      m_location(database.location()), m_role(database.role()), m_table(std::move(table)),
      m_columns(std::move(columns))
{
}

// Like SqlDatabase::engineFailure, but it checks the shared deadline directly. For a file database
// the deadline was never made, so the pointer is null and the check is skipped.
std::unexpected<QString> TableCursor::engineFailure(const QSqlError& error) const
{
    if (m_deadline && m_deadline->cutOff())
        return failure(ServerConnection::noAnswer(m_location));
    return failure(describeSqlError(error, m_location, m_role));
}

ServerDeadline::Watch TableCursor::watchServer() const
{
    return ServerDeadline::Watch(m_deadline.get(), QSqlDatabase::database(m_connection, false));
}

// A server connection that is registered but closed gets a built error with SQLSTATE 08003, sent
// through describeSqlError so it is worded like a real dropped server.
Result<QSqlQuery> TableCursor::newQuery() const
{
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // A connection that still exists but is no longer open is one the server dropped.
    if (db.isValid() && !db.isOpen() && ServerAddress::isServerLocation(m_location))
        return failure(describeSqlError(QSqlError(QString(), QStringLiteral("no connection to the server"),
                                                  QSqlError::StatementError, QStringLiteral("08003")),
                                        m_location));
    // Any other connection that is not open, whether closed or unregistered, gets the plain closed
    // message.
    if (!db.isOpen())
        return failure(QStringLiteral("数据库已经关闭。"));
    return QSqlQuery(db);
}

// Exact, case-sensitive match against the cursor's column list; returns -1 when the name is
// absent.
int TableCursor::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).name == name)
            return i;
    }
    return -1;
}

// Counts the rows on the engine at each call; the cached block is not used.
Result<qint64> TableCursor::rowCount()
{
    const ServerDeadline::Watch watch = watchServer();
    Result<QSqlQuery> query = newQuery();
    if (!query)
        return failure(query.error());
    if (!query->exec(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(m_table))) ||
        !query->next())
        return engineFailure(query->lastError());
    return query->value(0).toLongLong();
}

// With the block empty and the position at -1, the cursor has no current row.
void TableCursor::clearBlock()
{
    m_block.clear();
    m_position = -1;
}

// The condition is spliced into the SQL as text, and bound, when valid, fills its single
// placeholder. rowid is read first and then the columns in spec order, so row.values[i] matches
// m_columns[i].
Result<> TableCursor::readFrom(const QString& condition, const QVariant& bound, int limit)
{
    const ServerDeadline::Watch watch = watchServer();
    clearBlock();
    QStringList names;
    for (const ColumnSpec& column : std::as_const(m_columns))
        names.append(quoteIdentifier(column.name));
    Result<QSqlQuery> made = newQuery();
    if (!made)
        return failure(made.error());
    QSqlQuery& query = *made;
    query.setForwardOnly(true);
    // The first arg fills %1 to %3; the second fills %4 with the limit.
    if (!query.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT %4")
                           .arg(names.join(QStringLiteral(", ")), quoteIdentifier(m_table), condition)
                           .arg(limit)))
        return engineFailure(query.lastError());
    if (bound.isValid())
        query.addBindValue(bound);
    if (!query.exec())
        return engineFailure(query.lastError());
    // The whole result, at most limit rows, is copied into the block; later reads by value() never
    // go back to the engine.
    while (query.next()) {
        Row row;
        row.id = query.value(0).toLongLong();
        row.values.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            row.values.append(query.value(i + 1));
        m_block.append(std::move(row));
    }
    // m_walkFrom keeps the last row id read. After an empty read it keeps its earlier value.
    if (!m_block.isEmpty()) {
        m_position = 0;
        m_walkFrom = m_block.last().id;
    }
    return {};
}

// Reads the first block of the whole table.
Result<> TableCursor::moveFirst()
{
    cancelUpdate();
    m_deleted = false;
    return readFrom(QStringLiteral("TRUE"), QVariant(), BlockSize);
}

// Moves to the next row, reading a new block when the current one is used up.
Result<> TableCursor::moveNext()
{
    cancelUpdate();
    m_deleted = false;
    // An empty block means the cursor is already past the end and stays there.
    if (m_block.isEmpty())
        return {};
    if (m_position + 1 < m_block.size()) {
        ++m_position;
        return {};
    }
    // After the last row of a block, e.g. the 512th, it reads the next block of rows with a rowid
    // above that row's id. An empty result leaves the cursor at its end.
    return readFrom(QStringLiteral("rowid > ?"), m_walkFrom, BlockSize);
}

// An unknown column or no current row gives an invalid QVariant. Values come from the block, so
// changes written by others since the read are not seen.
QVariant TableCursor::value(const QString& column) const
{
    const int index = columnIndex(column);
    if (index < 0 || atEnd())
        return {};
    return fromStored(index, m_block.at(m_position).values.at(index));
}

// 0 stands for no current row.
TableCursor::Bookmark TableCursor::bookmark() const
{
    return atEnd() ? 0 : m_block.at(m_position).id;
}

// Lands on the first row at or after the bookmark, so a deleted bookmark leads to the next row
// that remains.
Result<> TableCursor::seek(Bookmark from)
{
    cancelUpdate();
    m_deleted = false;
    return readFrom(QStringLiteral("rowid >= ?"), from, BlockSize);
}

// Reads exactly one row and fails when that row is gone.
Result<> TableCursor::setBookmark(Bookmark bookmark)
{
    cancelUpdate();
    m_deleted = false;
    if (Result<> read = readFrom(QStringLiteral("rowid = ?"), bookmark, 1); !read)
        return read;
    if (atEnd())
        return failure(QStringLiteral("要找的记录已经不存在。"));
    return {};
}

// The value is converted as it would be for writing, so it compares in stored form, e.g. a QDate
// becomes ISO text. Only the first match by rowid is read.
Result<> TableCursor::findFirst(const QString& column, const QVariant& value)
{
    cancelUpdate();
    m_deleted = false;
    const int index = columnIndex(column);
    if (index < 0) {
        clearBlock();
        return failure(QStringLiteral("表“%1”中没有“%2”这一列。").arg(m_table, column));
    }
    const Result<QVariant> stored = toStored(index, value);
    if (!stored) {
        clearBlock();
        return failure(stored.error());
    }
    // A null value uses IS NULL, since = NULL matches no row.
    if (stored->isNull())
        return readFrom(quoteIdentifier(column) + QStringLiteral(" IS NULL"), QVariant(), 1);
    return readFrom(quoteIdentifier(column) + QStringLiteral(" = ?"), *stored, 1);
}

QVariant TableCursor::fromStored(int column, const QVariant& stored) const
{
    return storedToValue(m_columns.at(column), stored);
}

// Long values within int range come back as int, larger ones as qlonglong. Single values come back
// as float. Dates come back as QDate when they parse, and otherwise as the stored text.
QVariant storedToValue(const ColumnSpec& column, const QVariant& stored)
{
    if (stored.isNull())
        return {};
    switch (column.kind) {
    // Stored integers can exceed int range when another program wrote them, so both widths are
    // kept.
    case ColumnKind::Long: {
        const qlonglong number = stored.toLongLong();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    case ColumnKind::Single:
        return float(stored.toDouble());
    case ColumnKind::Date: {
        // A date, possibly with a time of day that the day-level rules leave aside.
        const QString text = stored.toString();
        // "2002-06-09 08:30" has a space at index 10 and "08:30" parses as a time, so only
        // "2002-06-09" is read as the date.
        const bool timed = text.size() > 10 && (text.at(10) == u' ' || text.at(10) == u'T') &&
                           QTime::fromString(text.mid(11), Qt::ISODate).isValid();
        const QDate date = QDate::fromString(timed ? text.left(10) : text, Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant(text);
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        break;
    }
    return nonNullText(stored.toString());
}

Result<QVariant> TableCursor::toStored(int column, const QVariant& value) const
{
    return valueToStored(m_columns.at(column), value);
}

// An invalid or null value becomes a null QVariant, which Qt binds as SQL NULL.
Result<QVariant> valueToStored(const ColumnSpec& spec, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (spec.kind) {
    case ColumnKind::Text: {
        const QString text = value.toString();
        // Width is measured with TextRules::characterCount, not QString length. Exceeding it fails
        // with both numbers in the message.
        if (const qsizetype characters = TextRules::characterCount(text); characters > spec.width)
            return failure(QStringLiteral("“%1”最多只能有 %2 个字，现在有 %3 个字。")
                               .arg(spec.name)
                               .arg(spec.width)
                               .arg(characters));
        return nonNullText(text);
    }
    case ColumnKind::Memo:
        return nonNullText(value.toString());
    case ColumnKind::Long: {
        bool ok = false;
        const qlonglong number = value.toLongLong(&ok);
        if (!ok)
            return failure(QStringLiteral("“%1”需要一个整数。").arg(spec.name));
        // Whole numbers outside int range are refused, even though both engines could store them.
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return failure(QStringLiteral("“%1”的数值 %2 超出了范围（-2147483648 至 2147483647）。")
                               .arg(spec.name)
                               .arg(number));
        return number;
    }
    case ColumnKind::Single: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return failure(QStringLiteral("“%1”需要一个数值。").arg(spec.name));
        // Values above the float maximum are refused rather than becoming infinite.
        if (std::fabs(number) > double(FLT_MAX))
            return failure(QStringLiteral("“%1”的数值超出了范围。").arg(spec.name));
        // Rounding through float stores what a Single can hold: 0.1 is stored as
        // 0.100000001490116...
        return double(float(number));
    }
    // Accepts a QDate, the date part of a QDateTime, or ISO text. Anything else that fails to
    // parse is refused.
    case ColumnKind::Date: {
        QDate date;
        if (value.typeId() == QMetaType::QDate)
            date = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            date = value.toDateTime().date();
        else
            date = QDate::fromString(value.toString(), Qt::ISODate);
        if (!date.isValid())
            return failure(QStringLiteral("“%1”不是有效的日期。").arg(spec.name));
        // Dates are bound as ISO text on both engines.
        return date.toString(Qt::ISODate);
    }
    }
    return QVariant();
}

// Starts a new record; the current row and its bookmark stay where they were.
void TableCursor::addNew()
{
    cancelUpdate();
    m_mode = Mode::Adding;
}

Result<> TableCursor::edit()
{
    cancelUpdate();
    if (atEnd())
        return failure(QStringLiteral("没有当前记录，无法修改。"));
    m_mode = Mode::Editing;
    return {};
}

// Stores values already converted. Setting a column twice overwrites its entry, so each column
// appears once, in the order first set.
Result<> TableCursor::setValue(const QString& column, const QVariant& value)
{
    if (m_mode == Mode::None)
        return failure(QStringLiteral("写入前需要先新增或编辑一条记录。"));
    const int index = columnIndex(column);
    if (index < 0)
        return failure(QStringLiteral("表“%1”中没有“%2”这一列。").arg(m_table, column));
    const Result<QVariant> stored = toStored(index, value);
    if (!stored)
        return failure(stored.error());
    // m_pendingColumns and m_pendingValues are parallel lists; entry i of each belongs together.
    const int pending = m_pendingColumns.indexOf(index);
    if (pending >= 0) {
        m_pendingValues[pending] = *stored;
    } else {
        m_pendingColumns.append(index);
        m_pendingValues.append(*stored);
    }
    return {};
}

// On any failure the pending values and mode are kept, so the caller can retry or cancel. An added
// row is not put into the block; the cursor stays on its current row.
Result<> TableCursor::update()
{
    if (m_mode == Mode::None)
        return failure(QStringLiteral("没有要保存的记录。"));
    Result<QSqlQuery> made = newQuery();
    if (!made)
        return failure(made.error());
    const ServerDeadline::Watch watch = watchServer();
    QSqlQuery& query = *made;
    QStringList names;
    for (const int index : std::as_const(m_pendingColumns))
        names.append(quoteIdentifier(m_columns.at(index).name));
    const bool adding = m_mode == Mode::Adding;
    QString statement;
    // RETURNING gives the new row's bookmark on both engines (PostgreSQL keeps no last
    // insert id of its own).
    if (adding && names.isEmpty()) {
        // Adding with nothing set inserts a row of defaults and still gets its rowid back.
        statement =
            QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING rowid").arg(quoteIdentifier(m_table));
    } else if (adding) {
        QStringList marks;
        marks.fill(QStringLiteral("?"), names.size());
        statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING rowid")
                        .arg(quoteIdentifier(m_table), names.join(QStringLiteral(", ")),
                             marks.join(QStringLiteral(", ")));
    } else {
        // An edit with nothing set writes nothing, yet still records the current row as last
        // modified.
        if (names.isEmpty()) {
            m_lastModified = bookmark();
            cancelUpdate();
            return {};
        }
        // For pending Name and Score this gives UPDATE "T" SET "Name" = ?, "Score" = ? WHERE rowid
        // = ?, bound with the two values and then the bookmark.
        statement = QStringLiteral("UPDATE %1 SET %2 = ? WHERE rowid = ?")
                        .arg(quoteIdentifier(m_table), names.join(QStringLiteral(" = ?, ")));
    }
    if (!query.prepare(statement))
        return engineFailure(query.lastError());
    for (const QVariant& value : std::as_const(m_pendingValues))
        query.addBindValue(value);
    // The bookmark binds last, to the WHERE placeholder.
    if (!adding)
        query.addBindValue(bookmark());
    if (!query.exec())
        return engineFailure(query.lastError());
    // The single RETURNING row holds the new rowid.
    if (adding) {
        if (!query.next())
            return engineFailure(query.lastError());
        m_lastModified = query.value(0).toLongLong();
    } else {
        // Zero rows affected means another writer deleted the row since it was read.
        if (query.numRowsAffected() == 0)
            return failure(QStringLiteral("这条记录已经被删除，无法保存修改。"));
        m_lastModified = bookmark();
        // The current row shows what was written.
        Row& row = m_block[m_position];
        // Copies the stored forms into the block, so value() converts them back as it would after
        // a fresh read.
        for (int i = 0; i < m_pendingColumns.size(); ++i)
            row.values[m_pendingColumns.at(i)] = m_pendingValues.at(i);
    }
    // Only a successful save clears the pending values and mode.
    cancelUpdate();
    return {};
}

// Leaves the mode at None and empties both pending lists.
void TableCursor::cancelUpdate()
{
    m_mode = Mode::None;
    m_pendingColumns.clear();
    m_pendingValues.clear();
}

// Deletes the current row by its bookmark.
Result<> TableCursor::deleteCurrent()
{
    cancelUpdate();
    if (atEnd())
        return failure(QStringLiteral("没有当前记录，无法删除。"));
    Result<QSqlQuery> made = newQuery();
    if (!made)
        return failure(made.error());
    const ServerDeadline::Watch watch = watchServer();
    QSqlQuery& query = *made;
    if (!query.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(m_table))))
        return engineFailure(query.lastError());
    query.addBindValue(bookmark());
    if (!query.exec())
        return engineFailure(query.lastError());
    // The block is left as it is: the deleted row's values can still be read until the next move,
    // which clears m_deleted.
    m_deleted = true;
    return {};
}

// Checks names only, not types; an empty list gives true.
bool TableCursor::hasColumns(const QList<ColumnSpec>& expected) const
{
    return std::all_of(expected.begin(), expected.end(),
                       [this](const ColumnSpec& column) { return hasColumn(column.name); });
}
