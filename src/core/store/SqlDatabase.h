#pragma once

#include "shared/Result.h"
#include "store/ServerDeadline.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

// The databases of echo are SQLite files, and for the exam records optionally a shared
// PostgreSQL server, both reached through Qt SQL. This header holds the one connection
// class and a cursor that walks and writes one table. Every statement is one SQL text
// that both engines run; what differs (catalogues, locking, declared types) stays here.
//
// Column kinds and how they are stored (declared type on SQLite / PostgreSQL):
//   Text(n)  TEXT(n) / varchar(n)  text of at most n characters, longer text is refused
//   Memo     TEXT / text           text of any length
//   Date     DATE / date           SQLite: the day as ISO text yyyy-MM-dd; read back as QDate
//   Long     INTEGER / integer     32-bit signed, read back as int; other values are refused
//   Single   REAL / real           written and read back in single precision (float)
// A row's bookmark is SQLite's rowid; a PostgreSQL table carries it as a last column
// named rowid (an identity), hidden from columns() like SQLite's own.
enum class ColumnKind { Text, Memo, Date, Long, Single };

enum class SqlEngine { Sqlite, PostgreSql };

// What a database file holds, for the advice a message about it gives: the repair of a
// damaged exam database is not the repair of a damaged phrase dictionary.
enum class DatabaseRole { ExamRecords, PhraseDictionary };

struct ColumnSpec {
    QString name;
    ColumnKind kind = ColumnKind::Memo;
    int width = 0; // characters, Text only

    QString declaredType(SqlEngine engine) const;
    // The kind behind a declared type of either engine; unknown types count as Memo.
    static ColumnSpec fromDeclared(const QString& name, const QString& declaredType);
};

// One open database: an SQLite file or a PostgreSQL server (see ServerAddress). Each
// instance owns a connection of its own, removed when the instance is closed or
// destroyed. Nothing here throws: a failing call returns a failed Result holding a
// Chinese message for the user.
class SqlDatabase final
{
    friend class TableCursor; // shares the server's deadline
public:
    SqlDatabase();
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase&) = delete;
    SqlDatabase& operator=(const SqlDatabase&) = delete;

    // Opens an existing SQLite file, or connects to the server a postgresql:// location
    // names. A path that names no file creates nothing; a file that is not an SQLite
    // database is refused.
    Result<> open(const QString& location);
    // Set before opening, for the messages about this database and its cursors.
    void setRole(DatabaseRole role) { m_role = role; }
    DatabaseRole role() const { return m_role; }
    // Makes a new, empty SQLite file and opens it; an existing file is never touched. A
    // server location connects as open() does (its database is made by the server's owner).
    Result<> create(const QString& location);
    void close();
    // After the server dropped the connection (a restart, a network fault) the next
    // statement would fail again: this connects anew. Nothing happens while it is open.
    Result<> reconnectIfLost();

    bool isOpen() const;
    SqlEngine engine() const { return m_engine; }
    // The file path or the server URI this database was opened with.
    QString location() const { return m_location; }
    QString connectionName() const { return m_connectionName; }
    // For Qt's SQL models (grids). Models must be destroyed before this database closes.
    QSqlDatabase connection() const;

    // The table's columns in their stored order; a failure when there is no such table.
    // Read from the catalogue once per connection: every select checks the names it is
    // given against them, and on a server each look-up is a round trip.
    Result<QList<ColumnSpec>> columns(const QString& table);
    // True when the table exists (with any columns).
    Result<bool> hasTable(const QString& table);
    // Triggers on the table: a foreign one would run on every save.
    Result<int> triggerCount(const QString& table);
    Result<> createTable(const QString& table, const QList<ColumnSpec>& columns);
    // A plain index on one column; invisible to readers, it only speeds up lookups.
    Result<> createIndex(const QString& table, const QString& column);

    Result<> transaction();
    // A transaction that takes the table's write lock now (waiting up to the lock
    // timeout), so what is read before commit() cannot be changed by another writer in
    // between; readers go on. SQLite locks the whole file, PostgreSQL the table.
    Result<> transactionForWriting(const QString& table);
    Result<> commit();
    Result<> rollback();

    // The values a date column lies between for the days from..to, both included: on a
    // file, a date stored with a time of day on the last day lies inside too.
    std::pair<QVariant, QVariant> dateRangeBounds(const QDate& from, const QDate& to) const;
    // The rows of table whose dateColumn lies between from and to (both days included), in
    // stored order or ordered by orderColumn (then by stored order): the bookmark of each
    // row (column 0) followed by the given columns. Every column name is checked against
    // the table's own columns and the dates are bound, so nothing a user chose becomes SQL
    // text. Returns an executed forward-only query.
    Result<QSqlQuery> selectDateRange(const QString& table, const QString& dateColumn, const QDate& from,
                                      const QDate& to, const QString& orderColumn,
                                      const QStringList& columnNames);
    // The bookmarks of those rows in stored (ascending) order.
    Result<QList<qint64>> bookmarksInDateRange(const QString& table, const QString& dateColumn,
                                               const QDate& from, const QDate& to);

    // Runs a read; when the server dropped the connection meanwhile (a restart), connects
    // anew and runs it once more, so a grid or a search goes on by itself. Reads only: a
    // write is never repeated behind the doctor's back.
    // A server that did not answer this read in time is not asked again within it: that
    // would keep the window waiting once more. The next read connects anew.
    template <typename Read> auto readWithReconnect(Read read) -> decltype(read())
    {
        const std::uint64_t cutsBefore = m_deadline ? m_deadline->cutCount() : 0;
        auto result = read();
        if (result || m_engine != SqlEngine::PostgreSql || isOpen() ||
            (m_deadline && m_deadline->cutCount() != cutsBefore))
            return result;
        // A server still away is named as such, not by the closed connection's symptom.
        if (Result<> reconnected = reconnectIfLost(); !reconnected)
            return std::unexpected(reconnected.error());
        return read();
    }

    // True when the last statement on the server was cut off because the server did not
    // answer within ServerDeadline::Limit (see ServerDeadline); its failure said so.
    bool serverWentSilent() const { return m_deadline && m_deadline->cutOff(); }
    // Bounds the statements made while it lives (those of prepare() and exec() already are):
    // for reading the rows of a query made on connection().
    ServerDeadline::Watch watchServer() const
    {
        return ServerDeadline::Watch(m_deadline.get(), connection());
    }

    // Runs a statement of ours (no user values in it).
    Result<> exec(const QString& statement);
    // Prepares a query made on connection().
    Result<> prepare(QSqlQuery& query, const QString& statement);
    // Executes a prepared query, turning an engine error into a Chinese message.
    Result<> exec(QSqlQuery& query);
    // An error of this connection for the user (a statement cut off by the deadline says
    // that the server does not answer).
    std::unexpected<QString> engineFailure(const QSqlError& error) const;

private:
    Result<QSqlQuery> selectDateRangeOnce(const QString& table, const QString& dateColumn, const QDate& from,
                                          const QDate& to, const QString& orderColumn,
                                          const QStringList& columnNames);
    Result<> openFile(const QString& path);
    Result<> openConnection(const QString& path);
    Result<> openServer(const QString& uri);
    // The one number a catalogue statement with one bound name gives.
    Result<qint64> countOf(const QString& statement, const QString& name);

    QString m_connectionName;
    QString m_location;
    SqlEngine m_engine = SqlEngine::Sqlite;
    DatabaseRole m_role = DatabaseRole::ExamRecords;
    QHash<QString, QList<ColumnSpec>> m_columns;
    // On a server only; kept across reconnections, shared with the cursors.
    std::shared_ptr<ServerDeadline> m_deadline;
};

// SQL text for a table or column name.
QString quoteIdentifier(const QString& name);
// A stored value as the column's kind reads it (see ColumnKind); null stays null.
QVariant storedToValue(const ColumnSpec& column, const QVariant& stored);
// A value as the column's kind stores it, what TableCursor::setValue() writes: a failure
// naming the column for text too long, a number beyond 32 bits or not a number, or a
// date that is none; null stays null.
Result<QVariant> valueToStored(const ColumnSpec& column, const QVariant& value);
// Chinese text for an engine error on the database at location (a file path or a
// server URI) that holds what role says.
QString describeSqlError(const QSqlError& error, const QString& location,
                         DatabaseRole role = DatabaseRole::ExamRecords);

// Walks one table in stored (rowid) order and writes it, one current row at a time.
// Rows are read in blocks, so a walk over a million rows stays quick. The cursor keeps
// only the connection's name: used after its database has closed, it fails cleanly.
// Moving and finding fail only when the engine does; atEnd() then tells whether a row
// was reached.
class TableCursor final
{
public:
    using Bookmark = qint64;

    // A cursor on the table; a failure when the table is missing.
    static Result<TableCursor> open(SqlDatabase& database, const QString& table);

    const QList<ColumnSpec>& columns() const { return m_columns; }
    bool hasColumn(const QString& name) const { return columnIndex(name) >= 0; }
    // True when the table has every one of these columns: a file is "one of ours".
    bool hasColumns(const QList<ColumnSpec>& expected) const;

    // Exact number of rows.
    Result<qint64> rowCount();

    Result<> moveFirst();
    Result<> moveNext();
    // True when there is no current row (past the last row, empty table, deleted row).
    bool atEnd() const { return m_deleted || m_position < 0 || m_position >= m_block.size(); }

    // The current row's value, converted by the column's kind; a null column (or no
    // current row, or an unknown column) gives a null QVariant.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const { return value(column).isNull(); }

    Bookmark bookmark() const;
    // Makes the first row at or after this bookmark current, in stored order; no such
    // row is no failure: atEnd() is then true.
    Result<> seek(Bookmark from);
    // Makes the row with this bookmark current again; a failure when it no longer exists.
    Result<> setBookmark(Bookmark bookmark);
    // Makes the first row in stored order whose column equals value current (through an
    // index where the table has one); no row found is no failure: atEnd() is then true.
    Result<> findFirst(const QString& column, const QVariant& value);

    // Writing: addNew() or edit(), setValue() per column, then update() writes the row in
    // one statement. Columns not set keep their value (a new row: null).
    void addNew();
    Result<> edit();
    Result<> setValue(const QString& column, const QVariant& value);
    Result<> update();
    void cancelUpdate();
    // The row written by the last successful update().
    Bookmark lastModified() const { return m_lastModified; }

    // Removes the current row from the table at once; afterwards there is no current row
    // and moveNext() goes on with the row after it.
    Result<> deleteCurrent();

private:
    struct Row {
        Bookmark id = 0;
        QList<QVariant> values; // as stored; converted when read
    };
    enum class Mode { None, Adding, Editing };

    TableCursor(const SqlDatabase& database, QString table, QList<ColumnSpec> columns);
    int columnIndex(const QString& name) const;
    // A query on the cursor's connection; a failure when the database has closed.
    Result<QSqlQuery> newQuery() const;
    // Reads up to `limit` rows meeting the condition into the block; the first becomes current.
    Result<> readFrom(const QString& condition, const QVariant& bound, int limit);
    void clearBlock();
    Result<QVariant> toStored(int column, const QVariant& value) const;
    QVariant fromStored(int column, const QVariant& stored) const;
    std::unexpected<QString> engineFailure(const QSqlError& error) const;
    ServerDeadline::Watch watchServer() const;

    QString m_connection;
    std::shared_ptr<ServerDeadline> m_deadline;
    QString m_location;
    DatabaseRole m_role;
    QString m_table;
    QList<ColumnSpec> m_columns;

    QList<Row> m_block;
    int m_position = -1;
    bool m_deleted = false;  // the current row was deleted
    Bookmark m_walkFrom = 0; // the next block starts after this bookmark

    Mode m_mode = Mode::None;
    QList<int> m_pendingColumns;
    QList<QVariant> m_pendingValues;
    Bookmark m_lastModified = 0;
};
