#include "store/PictureTable.h"

#include "render/PictureLoader.h"
#include "shared/Sha256.h"
#include "store/ExamDatabase.h"

#include <QDir>
#include <QSet>
#include <QSqlDriver>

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
// binary both ways.
using ServerResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

struct BinaryValue {
    QByteArray bytes;
    bool binary = false;
};

Result<ServerResult> runWithBytes(SqlDatabase& database, const char* statement,
                                  const QList<BinaryValue>& values, bool binaryResult)
{
    // Qt's driver hands its connection out as a PGconn* (a pg_conn* by its struct's name).
    const QVariant handle = database.connection().driver()->handle();
    const QByteArray type = handle.typeName();
    PGconn* connection =
        type == "PGconn*" || type == "pg_conn*" ? *static_cast<PGconn* const*>(handle.constData()) : nullptr;
    if (!connection)
        return failure(QStringLiteral("图片只能存入 PostgreSQL 数据库服务器"));
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const BinaryValue& value : values) {
        data.push_back(value.bytes.constData());
        lengths.push_back(int(value.bytes.size()));
        formats.push_back(value.binary ? 1 : 0);
    }
    ServerResult result(PQexecParams(connection, statement, int(values.size()), nullptr, data.data(),
                                     lengths.data(), formats.data(), binaryResult ? 1 : 0),
                        &PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const QString message =
        QString::fromUtf8(result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection));
    const QString state =
        result ? QString::fromLatin1(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE)) : QString();
    return failure(describeSqlError(QSqlError(QString(), message, QSqlError::StatementError, state),
                                    database.location()));
}

BinaryValue textValue(const QString& text)
{
    return {text.toUtf8(), false};
}

Result<> insertPicture(SqlDatabase& database, qint64 examRow, const QString& path, const QByteArray& bytes,
                       const QDateTime& storedAt)
{
    const Result<ServerResult> inserted =
        runWithBytes(database,
                     "INSERT INTO echopicture (examrow, path, sha256, size, bytes, storedat) VALUES ($1, $2, "
                     "$3, $4, $5, $6)",
                     {textValue(QString::number(examRow)),
                      textValue(path),
                      textValue(digest(bytes)),
                      textValue(QString::number(bytes.size())),
                      {bytes, true},
                      textValue(storedAt.toString(Qt::ISODateWithMs))},
                     false);
    return inserted ? Result<>{} : failure(inserted.error());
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
    const Result<ServerResult> found =
        runWithBytes(database, "SELECT bytes FROM echopicture WHERE examrow = $1 AND path = $2",
                     {textValue(QString::number(examRow)), textValue(path)}, true);
    if (!found)
        return failure(found.error());
    if (PQntuples(found->get()) < 1)
        return failure(QStringLiteral("数据库服务器上没有这张图片"));
    return QByteArray(PQgetvalue(found->get(), 0, 0), PQgetlength(found->get(), 0, 0));
}

Result<> storeForRow(SqlDatabase& database, qint64 examRow, const QList<RowPicture>& pictures,
                     bool newContents, const QDateTime& storedAt)
{
    QHash<QString, QString> held;
    if (newContents) {
        if (Result<> removed = remove(database, examRow); !removed)
            return removed;
    } else {
        Result<QHash<QString, QString>> digests = digestsOf(database, examRow);
        if (!digests)
            return failure(digests.error());
        held = std::move(*digests);
    }
    QSet<QString> named;
    for (const RowPicture& picture : pictures)
        named.insert(picture.path);
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (!named.contains(it.key())) {
            if (Result<> removed = removePicture(database, examRow, it.key()); !removed)
                return removed;
        }
    }
    for (const RowPicture& picture : pictures) {
        if (held.contains(picture.path))
            continue;
        const Result<QByteArray> bytes = pictureBytes(picture.file);
        if (!bytes)
            return failure(QStringLiteral("图片不能读取，没有存入数据库服务器：%1（%2）")
                               .arg(QDir::toNativeSeparators(picture.path), bytes.error()));
        if (Result<> inserted = insertPicture(database, examRow, picture.path, *bytes, storedAt); !inserted)
            return inserted;
        held.insert(picture.path, QString());
    }
    return {};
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
        for (int slot = 1; slot <= 4; ++slot) {
            const QString path = rows.value(slot).toString();
            if (path.isEmpty() || stored.contains(path))
                continue;
            const Result<QByteArray> bytes = pictureBytes(path);
            if (!bytes) {
                outcome.missing << QStringLiteral("B超号 %1（%2）的图%3：%4（%5）")
                                       .arg(rows.value(5).toString(), rows.value(6).toString())
                                       .arg(slot)
                                       .arg(QDir::toNativeSeparators(path), bytes.error());
                continue;
            }
            if (Result<> inserted = insertPicture(to, *moved, path, *bytes, storedAt); !inserted)
                return failure(inserted.error());
            stored.insert(path);
            ++outcome.copied;
        }
    }
    if (rows.lastError().isValid())
        return failure(describeSqlError(rows.lastError(), from.location()));
    return outcome;
}

} // namespace PictureTable
