/*
 * Copies every row of an exam database file into echosysset on a PostgreSQL server within one
 * server transaction, then carries the rows' DICOM identities and pictures along. copyExamFile
 * validates both locations, refuses a file that DatabaseCheck does not find Sound, and reads the
 * file inside one read transaction. Target either creates the server table or locks the existing
 * one. Each value is converted against the server's column declarations, and the rows are written
 * in blocks of 50 by BlockWriter. Afterwards the source rowids are paired in order with the new
 * server rowids for the companion tables. The server transaction is committed only at the very
 * end, and any failure rolls it back, leaving the server as it was.
 */
#include "store/ExamMigration.h"

#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/PictureTable.h"
#include "store/ServerAddress.h"
#include "store/StudyTable.h"

#include <QDir>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <limits>
#include <memory>

namespace ExamMigration
{

namespace
{

// Rows per INSERT statement: one statement per row spends the copy on round trips to the
// server, while very long statements cost more to prepare and bind per row than they
// save (10^5 rows took 3.7 s in blocks of 50, 5.6 s in blocks of 250).
constexpr int RowsPerStatement = 50;

// Always in the order of examTableColumns; the SELECT, the INSERT and Target's column list all
// share it, so value positions line up.
QString columnList()
{
    QStringList names;
    for (const ColumnSpec& column : examTableColumns())
        names.append(quoteIdentifier(column.name));
    return names.join(QStringLiteral(", "));
}

// Returns -1 for a name not in the list; both names looked up here are in it.
int columnPosition(const QString& name)
{
    const QList<ColumnSpec>& columns = examTableColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).name == name)
            return i;
    }
    return -1;
}

// With rows = 2 and 21 columns this produces VALUES (?, …, ?), (?, …, ?) with 42 marks in all; the
// table name is passed through quoteIdentifier.
QString insertStatement(int rows)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), int(examTableColumns().size()));
    const QString row = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList values;
    values.fill(row, rows);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(quoteIdentifier(ExamColumns::Table), columnList(), values.join(QStringLiteral(", ")));
}

// The server's database, opened for the copy: its table locked against other writers,
// or made anew inside the copy's transaction (a failed copy takes it away again).
class Target final
{
public:
    // A short probe connection only finds out whether the table exists. It is closed before the
    // connection that will hold the copy's transaction is opened.
    Result<> open(const QString& location, bool append)
    {
        SqlDatabase probe;
        if (Result<> opened = probe.open(location); !opened)
            return opened;
        const Result<bool> present = probe.hasTable(ExamColumns::Table);
        if (!present)
            return failure(present.error());
        probe.close();
        // Whether the table is created or locked is decided solely by whether it was missing.
        m_created = !*present;
        if (m_created)
            return createTable(location);
        return lockTable(location, append);
    }

    // Returns whichever connection holds the open transaction: the locked ExamDatabase's
    // connection for an existing table, or m_plain for a new one.
    SqlDatabase& database() { return m_exam ? m_exam->database() : m_plain; }
    bool created() const { return m_created; }
    // The columns as the server declares them: their widths are the ones that bind.
    const QList<ColumnSpec>& columns() const { return m_columns; }

private:
    // The transaction is left open on success; copyExamFile commits or rolls it back, so the new
    // table exists only if the whole copy succeeds.
    Result<> createTable(const QString& location)
    {
        if (Result<> opened = m_plain.open(location); !opened)
            return opened;
        Result<> made = m_plain.transaction();
        if (made)
            made = createExamTable(m_plain);
        if (made)
            made = readColumns();
        if (!made)
            (void)m_plain.rollback();
        return made;
    }

    Result<> lockTable(const QString& location, bool append)
    {
        // The table must be one of ours, as a workstation checks before saving.
        Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(location);
        if (!exam)
            return failure(exam.error());
        m_exam = std::move(*exam);
        SqlDatabase& db = m_exam->database();
        // Workstations saving meanwhile wait for the copy; counting under the lock means
        // no row can arrive between the check and the copy.
        if (Result<> locked = db.transactionForWriting(ExamColumns::Table); !locked)
            return locked;
        // The rows are counted after the lock is taken.
        Result<qint64> held = m_exam->records().rowCount();
        Result<> ready = held ? readColumns() : failure(held.error());
        // Without append, any existing row refuses the copy; for example, 3 rows already present
        // gives a failure naming 3. An empty table is accepted either way.
        if (ready && *held > 0 && !append)
            ready = failure(QStringLiteral("数据库服务器上的检查记录表 echosysset 中已经有 %1 "
                                           "条记录，没有复制：%2\n要把记录追加在已有记录之后，"
                                           "请使用追加方式（echo-migrate --append）。")
                                .arg(*held)
                                .arg(shownLocation(location)));
        // On refusal the lock is released at once by rolling back.
        if (!ready)
            (void)db.rollback();
        return ready;
    }

    Result<> readColumns()
    {
        // Read through database(), so it uses whichever connection holds the transaction.
        const Result<QList<ColumnSpec>> declared = database().columns(ExamColumns::Table);
        if (!declared)
            return failure(declared.error());
        QHash<QString, ColumnSpec> byName;
        for (const ColumnSpec& column : *declared)
            byName.insert(column.name, column);
        m_columns.clear();
        for (const ColumnSpec& column : examTableColumns())
            m_columns.append(byName.value(column.name, column));
        return {};
    }

    SqlDatabase m_plain;
    std::unique_ptr<ExamDatabase> m_exam;
    bool m_created = false;
    QList<ColumnSpec> m_columns;
};

// Writes the collected rows with one INSERT, prepared once per block size.
class BlockWriter final
{
public:
    explicit BlockWriter(SqlDatabase& database) : m_database(database) {}

    Result<> write(const QVariantList& values, int rows)
    {
        // Two cached statements: one for full blocks of 50 rows and one for the last, shorter
        // block. The short one is prepared with the row count of its first use, and only the final
        // flush can be short, so that count always fits.
        std::unique_ptr<QSqlQuery>& query = rows == RowsPerStatement ? m_full : m_partial;
        if (!query) {
            query = std::make_unique<QSqlQuery>(m_database.connection());
            if (Result<> prepared = m_database.prepare(*query, insertStatement(rows)); !prepared)
                return prepared;
        }
        // The values are flattened row after row, so index i covers every column of every row in
        // the block.
        for (int i = 0; i < values.size(); ++i)
            query->bindValue(i, values.at(i));
        return m_database.exec(*query);
    }

private:
    SqlDatabase& m_database;
    std::unique_ptr<QSqlQuery> m_full;
    std::unique_ptr<QSqlQuery> m_partial;
};

// position counts source rows from 1, in rowid order.
std::unexpected<QString> rowRefused(qint64 position, const QVariant& examNumber, const QVariant& name,
                                    const QString& reason)
{
    return failure(QStringLiteral("源文件中的第 %1 条记录（B超号：%2，姓名：%3）不能写入数据库服务器：%4\n"
                                  "没有复制任何记录，服务器上的数据没有改变。")
                       .arg(position)
                       .arg(examNumber.toString(), name.toString(), reason));
}

// The bookmarks of the table's rows after `after`, in stored order.
Result<QList<qint64>> bookmarksAfter(SqlDatabase& database, qint64 after)
{
    QSqlQuery query(database.connection());
    // Forward-only, since the rowids are read once in order.
    query.setForwardOnly(true);
    if (Result<> prepared =
            database.prepare(query, QStringLiteral("SELECT rowid FROM %1 WHERE rowid > ? ORDER BY rowid")
                                        .arg(quoteIdentifier(ExamColumns::Table)));
        !prepared)
        return failure(prepared.error());
    query.addBindValue(after);
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    QList<qint64> rows;
    while (query.next())
        rows.append(query.value(0).toLongLong());
    return rows;
}

// The copied rows keep their DICOM identities and take their pictures along: the n-th row
// copied is the n-th row the server numbered after those it held (the table is locked or
// new during the copy).
Result<PictureTable::CopiedPictures> carryIdentitiesAndPictures(SqlDatabase& from, SqlDatabase& to,
                                                                qint64 heldBefore, const QDateTime& storedAt)
{
    // Starting below every possible rowid selects all rows of the file.
    const Result<QList<qint64>> sourceRows = bookmarksAfter(from, std::numeric_limits<qint64>::min());
    if (!sourceRows)
        return failure(sourceRows.error());
    // Only rows above the server's previous maximum are taken, which are the rows this copy wrote.
    // For example, with a previous maximum of 120, source rows 5, 9 and 10 pair with 121, 122 and
    // 123.
    const Result<QList<qint64>> copiedRows = bookmarksAfter(to, heldBefore);
    if (!copiedRows)
        return failure(copiedRows.error());
    // Pairing is by position, so differing counts would attach identities and pictures to the
    // wrong rows.
    if (copiedRows->size() != sourceRows->size())
        return failure(QStringLiteral("服务器上复制后的记录数与源文件不一致，没有复制任何记录。"));
    QHash<qint64, qint64> moved;
    for (qsizetype i = 0; i < sourceRows->size(); ++i)
        moved.insert(sourceRows->at(i), copiedRows->at(i));
    // An existing server table may lack the identity table, so it is made before copying into it.
    if (Result<> table = StudyTable::ensure(to); !table)
        return failure(table.error());
    if (Result<> copied = StudyTable::copy(from, to, moved); !copied)
        return failure(copied.error());
    if (Result<> table = CompanionTables::ensure(to, PictureTable::table()); !table)
        return failure(table.error());
    // Both companion copies run on the same server connection, inside the copy's transaction.
    return PictureTable::copyFromFiles(from, to, moved, storedAt);
}

} // namespace

Result<Outcome> copyExamFile(const Request& request)
{
    // The checks on both locations run before any file or server is opened.
    if (ServerAddress::isServerLocation(request.source))
        return failure(
            QStringLiteral("要复制的应当是检查记录数据库文件，而不是数据库服务器：%1").arg(request.source));
    if (!ServerAddress::isServerLocation(request.target))
        return failure(QStringLiteral("复制的目标应当是数据库服务器的地址"
                                      "（postgresql://用户名@服务器:端口/数据库名）：%1")
                           .arg(request.target));
    // The target must also parse as a server address, and its parse error is reported as it
    // stands.
    if (const Result<ServerAddress> address = ServerAddress::parse(request.target); !address)
        return failure(address.error());

    // A damaged file would bring whatever the engine still reads of it onto the server,
    // where every room then works with it: it is checked as at start-up and refused.
    const Result<DatabaseCheck::Report> checked = DatabaseCheck::check(request.source);
    if (!checked)
        return failure(checked.error());
    // At most the first five findings are quoted in the message.
    if (checked->condition != DatabaseCheck::Condition::Sound)
        return failure(
            QStringLiteral("数据库文件已经损坏，没有复制：%1\n%2\n请在工作站上用“检查数据库”检查它，"
                           "或换用备份的数据库文件后再复制。")
                .arg(QDir::toNativeSeparators(request.source), checked->problems.mid(0, 5).join(u'\n')));
    // A separate connection from the one the check used, held open for the whole copy.
    Result<std::unique_ptr<ExamDatabase>> source = ExamDatabase::open(request.source);
    if (!source)
        return failure(source.error());
    SqlDatabase& from = (*source)->database();
    // One read transaction: a workstation saving into the file meanwhile changes
    // neither the count nor the rows copied.
    if (Result<> reading = from.transaction(); !reading)
        return failure(reading.error());
    // Counted inside the read transaction, so the total matches the rows read below; it is used
    // only for progress reports.
    const Result<qint64> total = (*source)->records().rowCount();
    if (!total)
        return failure(total.error());
    QSqlQuery rows(from.connection());
    rows.setForwardOnly(true);
    // Reading in rowid order matches the order that bookmarksAfter lists the source rows in, which
    // the pairing depends on.
    if (Result<> selected = from.prepare(rows, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                                   .arg(columnList(), quoteIdentifier(ExamColumns::Table)));
        !selected)
        return failure(selected.error());
    if (Result<> selected = from.exec(rows); !selected)
        return failure(selected.error());

    Target target;
    // The server is touched only once the source is being read. Target::open rolls back its own
    // failures, and every failure after this point rolls back here.
    if (Result<> opened = target.open(request.target, request.append); !opened)
        return failure(opened.error());
    SqlDatabase& to = target.database();
    const QList<ColumnSpec>& columns = target.columns();
    QSqlQuery held(to.connection());
    // COALESCE makes an empty table report 0, so every new rowid counts as copied.
    if (!held.exec(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM %1")
                       .arg(quoteIdentifier(ExamColumns::Table))) ||
        !held.next()) {
        (void)to.rollback();
        return failure(describeSqlError(held.lastError(), request.target));
    }
    const qint64 heldBefore = held.value(0).toLongLong();
    // Positions of the exam number and name within the SELECT, used only to identify a refused
    // row.
    const int examNumberColumn = columnPosition(ExamColumns::ExamNo);
    const int nameColumn = columnPosition(ExamColumns::Name);

    BlockWriter writer(to);
    QVariantList block;
    block.reserve(RowsPerStatement * columns.size());
    qint64 position = 0;
    qint64 written = 0;
    const auto flush = [&]() -> Result<> {
        // The number of whole rows in the block; for example 42 values with 21 columns is 2 rows.
        const int inBlock = int(block.size() / columns.size());
        // Nothing is written when the rows divide evenly into full blocks.
        if (inBlock == 0)
            return {};
        if (Result<> inserted = writer.write(block, inBlock); !inserted)
            return failure(QStringLiteral("写入源文件中第 %1 至 %2 条记录时出错：%3\n"
                                          "没有复制任何记录，服务器上的数据没有改变。")
                               .arg(written + 1)
                               .arg(written + inBlock)
                               .arg(inserted.error()));
        written += inBlock;
        block.clear();
        // Progress is reported after every block with the rows written so far and the file's
        // total.
        if (request.progress)
            request.progress(written, *total);
        return {};
    };
    Result<> copied;
    // The loop stops at the first failure of any kind.
    while (copied && rows.next()) {
        ++position;
        for (int i = 0; i < columns.size(); ++i) {
            // Each value is converted against the server's declaration of its column; a value that
            // does not fit refuses the whole copy.
            Result<QVariant> stored = valueToStored(columns.at(i), rows.value(i));
            if (!stored) {
                copied = rowRefused(position, rows.value(examNumberColumn), rows.value(nameColumn),
                                    stored.error());
                // The partly filled row left in the block is never written, because copied now
                // holds a failure and flush is not called again.
                break;
            }
            block.append(std::move(*stored));
        }
        // A block is written once it holds 50 rows of values.
        if (copied && block.size() == RowsPerStatement * columns.size())
            copied = flush();
    }
    // next() also returns false on a read error, so the query's error state is checked before the
    // end is trusted.
    if (copied && rows.lastError().isValid())
        copied = failure(describeSqlError(rows.lastError(), request.source));
    // Writes the last block, which may be shorter than 50 rows.
    if (copied)
        copied = flush();
    PictureTable::CopiedPictures pictures;
    if (copied) {
        Result<PictureTable::CopiedPictures> carried =
            carryIdentitiesAndPictures(from, to, heldBefore, request.storedAt);
        if (carried)
            pictures = std::move(*carried);
        else
            copied = failure(carried.error());
    }
    // The commit comes only after the identities and pictures, so rows and companion data arrive
    // together or not at all.
    if (copied)
        copied = to.commit();
    if (!copied) {
        (void)to.rollback();
        return failure(copied.error());
    }
    // written counts the rows inserted; created tells whether this copy made the server table.
    return Outcome{written, target.created(), pictures.copied, pictures.missing};
}

} // namespace ExamMigration
