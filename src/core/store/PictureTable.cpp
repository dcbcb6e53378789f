#include "store/PictureTable.h"

#include "render/PictureLoader.h"
#include "shared/Sha256.h"
#include "store/ExamDatabase.h"

#include <QDir>
#include <QSet>
#include <QSqlDriver>
#include <QtEndian>
#include <functional>

#include <libpq-fe.h>

namespace PictureTable
{

namespace
{

Result<QByteArray> pictureBytes(const QString& file)
{
    const Result<std::unique_ptr<QFile>> opened = openPictureFile(file);
    if (!opened)
        return failure(opened.error());
    const QByteArray bytes = (*opened)->readAll();
    if ((*opened)->error() != QFileDevice::NoError)
        return failure(QStringLiteral("文件无法读取：") + (*opened)->errorString());
    return bytes;
}

// Qt's PostgreSQL driver writes a bound QByteArray into the statement as escaped text and
// reads bytea back as text: for four pictures that formatting alone took half a second.
// Picture bytes travel through libpq on the same connection (inside its transaction), in
// binary both ways, watched by the connection's deadline like every other statement.
using ServerResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result<PGconn*> serverConnection(SqlDatabase& database)
{
    // Qt's driver hands its connection out as a PGconn* (a pg_conn* by its struct's name).
    const QVariant handle = database.connection().driver()->handle();
    const QByteArray type = handle.typeName();
    PGconn* connection =
        type == "PGconn*" || type == "pg_conn*" ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    if (!connection)
        return failure(QStringLiteral("图片只能存入 PostgreSQL 数据库服务器"));
    return connection;
}

// A libpq failure worded as every other failure of the connection.
std::unexpected<QString> serverFailure(SqlDatabase& database, PGconn* connection, const PGresult* result)
{
    const QString message =
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    const QString state =
        result ? QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
    return database.engineFailure(QSqlError(QString(), message, QSqlError::StatementError, state));
}

// A picture on its way into the table: the row and path it is kept under, the file read.
struct NewPicture {
    qint64 examRow = 0;
    QString path;
    QString file;
};

// What becomes of a picture that cannot be read (by its place in the list, and why): true
// leaves it out and goes on; without it, the copy stops and stores nothing.
using LeaveOut = std::function<bool(qsizetype index, const QString& why)>;

// The server refuses a value over 1 GB; the length field of the copy stream holds 2 GB.
constexpr qsizetype LargestPicture = qsizetype(1) << 30;

// The server takes each copy message into memory whole before it parses it: a picture
// sent as one 2.3 MB message cost it a fresh buffer and copy per picture (a save took
// 15 % longer than with messages the size of its own copy buffer).
constexpr qsizetype CopyMessageBytes = 64 * 1024;

void appendInt16(QByteArray& out, qint16 value)
{
    const quint16 big = qToBigEndian(quint16(value));
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendInt32(QByteArray& out, qint32 value)
{
    const quint32 big = qToBigEndian(quint32(value));
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendBigint(QByteArray& out, qint64 value)
{
    appendInt32(out, 8);
    const quint64 big = qToBigEndian(quint64(value));
    out.append(reinterpret_cast<const char*>(&big), sizeof big);
}

void appendText(QByteArray& out, const QByteArray& text)
{
    appendInt32(out, qint32(text.size()));
    out.append(text);
}

// Writes the pictures with one COPY in binary: an INSERT with the bytes as a parameter
// has the server's planner copy each picture several times over (half the time of a save).
// Each file is read and hashed while the server stores the one before. The SHA-256 of each
// picture stored, by path.
Result<QHash<QString, QString>> copyPictures(SqlDatabase& database, const QList<NewPicture>& pictures,
                                             const QDateTime& storedAt, const LeaveOut& leaveOut = {})
{
    QHash<QString, QString> copied;
    if (pictures.isEmpty())
        return copied;
    const Result<PGconn*> connection = serverConnection(database);
    if (!connection)
        return failure(connection.error());
    const ServerDeadline::Watch watch = database.watchServer();
    const ServerResult started(
        PQexec(*connection,
               "COPY echopicture (examrow, path, sha256, size, bytes, storedat) FROM STDIN (FORMAT binary)"),
        &PQclear);
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        return serverFailure(database, *connection, started.get());
    // The stream: a signature, flags and header extension, then each row as its field
    // count and each field as its length and bytes (integers big-endian), then -1.
    QByteArray head("PGCOPY\n\377\r\n\0", 11);
    appendInt32(head, 0);
    appendInt32(head, 0);
    const QByteArray stored = storedAt.toString(Qt::ISODateWithMs).toUtf8();
    bool sent = true;
    std::optional<QString> stopped;
    for (qsizetype i = 0; sent && i < pictures.size(); ++i) {
        const NewPicture& picture = pictures.at(i);
        Result<QByteArray> bytes = pictureBytes(picture.file);
        if (bytes && bytes->size() >= LargestPicture)
            bytes = failure(QStringLiteral("图片太大，超过 1 GB"));
        if (!bytes) {
            if (leaveOut && leaveOut(i, bytes.error()))
                continue;
            stopped = QStringLiteral("图片不能读取，没有存入数据库服务器：%1（%2）")
                          .arg(QDir::toNativeSeparators(picture.path), bytes.error());
            break;
        }
        appendInt16(head, 6);
        appendBigint(head, picture.examRow);
        appendText(head, picture.path.toUtf8());
        const QString hash = digest(*bytes);
        appendText(head, hash.toLatin1());
        appendBigint(head, bytes->size());
        appendInt32(head, qint32(bytes->size()));
        QByteArray tail;
        appendText(tail, stored);
        sent = PQputCopyData(*connection, head.constData(), int(head.size())) == 1;
        for (qsizetype at = 0; sent && at < bytes->size(); at += CopyMessageBytes) {
            const qsizetype length = std::min(CopyMessageBytes, bytes->size() - at);
            sent = PQputCopyData(*connection, bytes->constData() + at, int(length)) == 1;
        }
        sent = sent && PQputCopyData(*connection, tail.constData(), int(tail.size())) == 1;
        head.clear();
        copied.insert(picture.path, hash);
    }
    if (!stopped) {
        appendInt16(head, -1);
        sent = sent && PQputCopyData(*connection, head.constData(), int(head.size())) == 1;
    }
    // Ended with an error message, the server stores none of the rows sent.
    const char* const abandoned = stopped ? "a picture could not be read" : "the pictures could not be sent";
    if (PQputCopyEnd(*connection, sent && !stopped ? nullptr : abandoned) != 1)
        return serverFailure(database, *connection, nullptr);
    // The first result tells the copy's outcome; the connection is free after the last.
    std::optional<std::unexpected<QString>> failed;
    while (PGresult* next = PQgetResult(*connection)) {
        const ServerResult result(next, &PQclear);
        if (!failed && PQresultStatus(next) != PGRES_COMMAND_OK)
            failed = serverFailure(database, *connection, next);
    }
    if (stopped)
        return failure(*stopped);
    if (failed)
        return *failed;
    return copied;
}

Result<> removePicture(SqlDatabase& database, qint64 examRow, const QString& path)
{
    QSqlQuery query(database.connection());
    if (Result<> prepared =
            database.prepare(query, QStringLiteral("DELETE FROM echopicture WHERE examrow = ? AND path = ?"));
        !prepared)
        return prepared;
    query.addBindValue(examRow);
    query.addBindValue(path);
    return database.exec(query);
}

const QStringList& imageColumns()
{
    static const QStringList columns = {ExamColumns::Image1, ExamColumns::Image2, ExamColumns::Image3,
                                        ExamColumns::Image4};
    return columns;
}

} // namespace

const CompanionTable& table()
{
    static const CompanionTable pictures{
        Table,
        QStringLiteral("CREATE TABLE IF NOT EXISTS echopicture (examrow BIGINT NOT NULL, path TEXT NOT NULL, "
                       "sha256 TEXT NOT NULL, size BIGINT NOT NULL, bytes BYTEA NOT NULL, storedat TEXT, "
                       "PRIMARY KEY (examrow, path))"),
        QStringLiteral("SELECT, INSERT, DELETE")};
    return pictures;
}

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(Sha256::hexOf(bytes));
}

Result<QHash<QString, QString>> digestsOf(SqlDatabase& database, qint64 examRow)
{
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    if (Result<> prepared =
            database.prepare(query, QStringLiteral("SELECT path, sha256 FROM echopicture WHERE examrow = ?"));
        !prepared)
        return failure(prepared.error());
    query.addBindValue(examRow);
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    QHash<QString, QString> digests;
    while (query.next())
        digests.insert(query.value(0).toString(), query.value(1).toString());
    return digests;
}

Result<QByteArray> bytesOf(SqlDatabase& database, qint64 examRow, const QString& path)
{
    const Result<PGconn*> connection = serverConnection(database);
    if (!connection)
        return failure(connection.error());
    const QByteArray row = QByteArray::number(examRow);
    const QByteArray name = path.toUtf8();
    const char* const values[] = {row.constData(), name.constData()};
    const ServerDeadline::Watch watch = database.watchServer();
    const ServerResult found(PQexecParams(*connection,
                                          "SELECT bytes FROM echopicture WHERE examrow = $1 AND path = $2", 2,
                                          nullptr, values, nullptr, nullptr, 1),
                             &PQclear);
    if (PQresultStatus(found.get()) != PGRES_TUPLES_OK)
        return serverFailure(database, *connection, found.get());
    if (PQntuples(found.get()) < 1)
        return failure(QStringLiteral("数据库服务器上没有这张图片"));
    return QByteArray(PQgetvalue(found.get(), 0, 0), PQgetlength(found.get(), 0, 0));
}

Result<QHash<QString, QString>> storeForRow(SqlDatabase& database, qint64 examRow,
                                            const QList<RowPicture>& pictures, bool newContents,
                                            const QDateTime& storedAt)
{
    QHash<QString, QString> held;
    if (newContents) {
        if (Result<> removed = remove(database, examRow); !removed)
            return failure(removed.error());
    } else {
        Result<QHash<QString, QString>> digests = digestsOf(database, examRow);
        if (!digests)
            return failure(digests.error());
        held = std::move(*digests);
    }
    QSet<QString> named;
    for (const RowPicture& picture : pictures)
        named.insert(picture.path);
    for (auto it = held.begin(); it != held.end();) {
        if (named.contains(it.key())) {
            ++it;
            continue;
        }
        if (Result<> removed = removePicture(database, examRow, it.key()); !removed)
            return failure(removed.error());
        it = held.erase(it);
    }
    QList<NewPicture> added;
    for (const RowPicture& picture : pictures) {
        if (held.contains(picture.path))
            continue;
        added.append({examRow, picture.path, picture.file});
        held.insert(picture.path, QString()); // its digest comes with the copy
    }
    const Result<QHash<QString, QString>> copied = copyPictures(database, added, storedAt);
    if (!copied)
        return failure(copied.error());
    held.insert(*copied);
    return held;
}

Result<> remove(SqlDatabase& database, qint64 examRow)
{
    QSqlQuery query(database.connection());
    if (Result<> prepared =
            database.prepare(query, QStringLiteral("DELETE FROM echopicture WHERE examrow = ?"));
        !prepared)
        return prepared;
    query.addBindValue(examRow);
    return database.exec(query);
}

Result<CopiedPictures> copyFromFiles(SqlDatabase& from, SqlDatabase& to,
                                     const QHash<qint64, qint64>& movedRows, const QDateTime& storedAt)
{
    QSqlQuery rows(from.connection());
    rows.setForwardOnly(true);
    QStringList columns;
    for (const QString& column : imageColumns())
        columns << quoteIdentifier(column);
    if (Result<> prepared = from.prepare(
            rows, QStringLiteral("SELECT rowid, %1, %2, %3 FROM %4 ORDER BY rowid")
                      .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(ExamColumns::ExamNo),
                           quoteIdentifier(ExamColumns::Name), quoteIdentifier(ExamColumns::Table)));
        !prepared)
        return failure(prepared.error());
    if (Result<> run = from.exec(rows); !run)
        return failure(run.error());
    CopiedPictures outcome;
    while (rows.next()) {
        const auto moved = movedRows.constFind(rows.value(0).toLongLong());
        if (moved == movedRows.cend())
            continue;
        QSet<QString> stored;
        QList<NewPicture> added;
        QList<int> slotOf;
        for (int slot = 1; slot <= 4; ++slot) {
            const QString path = rows.value(slot).toString();
            if (path.isEmpty() || stored.contains(path))
                continue;
            added.append({*moved, path, path});
            slotOf.append(slot);
            stored.insert(path);
        }
        const Result<QHash<QString, QString>> copied =
            copyPictures(to, added, storedAt, [&](qsizetype index, const QString& why) {
                outcome.missing << QStringLiteral("B超号 %1（%2）的图%3：%4（%5）")
                                       .arg(rows.value(5).toString(), rows.value(6).toString())
                                       .arg(slotOf.at(index))
                                       .arg(QDir::toNativeSeparators(added.at(index).path), why);
                return true;
            });
        if (!copied)
            return failure(copied.error());
        outcome.copied += int(copied->size());
    }
    if (rows.lastError().isValid())
        return failure(describeSqlError(rows.lastError(), from.location()));
    return outcome;
}

} // namespace PictureTable
