#pragma once

#include "store/CompanionTable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class SqlDatabase;

// On a server the pictures of each exam row are kept in a table `echopicture` beside
// `echosysset`: the bytes of each picture file exactly as captured, with their size, a
// SHA-256 and the time stored, keyed by the row's bookmark and the path the row names
// (图1…图4). Keyed by the row and not by the path alone: two workstations may name
// different pictures alike (the same image folder, or pictures loaded from a stick), and
// a report must never show another patient's picture. A file database needs no such
// table: its pictures are the files.
namespace PictureTable
{

inline const QString Table = QStringLiteral("echopicture");
const CompanionTable& table();

// A picture a row names: its path as stored, and the file read for its bytes (the path
// itself, or the copy fetched from the server when the path is missing here).
struct RowPicture {
    QString path;
    QString file;
};

// Stores the pictures of the row with this bookmark inside the caller's transaction:
// those it does not hold yet are read and written, those the row no longer names are
// removed. With `newContents` (a new row, or another row overwritten) every picture the
// row held before is replaced. A picture that cannot be read fails the whole, naming it.
// What the row holds afterwards: the SHA-256 of each picture, by path.
Result<QHash<QString, QString>> storeForRow(SqlDatabase& database, qint64 examRow,
                                            const QList<RowPicture>& pictures, bool newContents,
                                            const QDateTime& storedAt);

// The SHA-256 (64 lowercase hex digits) of each picture held for the row, by path.
Result<QHash<QString, QString>> digestsOf(SqlDatabase& database, qint64 examRow);
// The bytes held for the row's picture with this path.
Result<QByteArray> bytesOf(SqlDatabase& database, qint64 examRow, const QString& path);

// Removes the pictures of the row with this bookmark (none stored is no failure).
Result<> remove(SqlDatabase& database, qint64 examRow);

// What echo-migrate brought along: the pictures copied and, one line each, those the
// file's rows name that could not be read.
struct CopiedPictures {
    int copied = 0;
    QStringList missing;
};
// Copies the pictures that the rows of `from` name (old bookmark -> new) from their files
// into the server's table, inside the caller's transaction.
Result<CopiedPictures> copyFromFiles(SqlDatabase& from, SqlDatabase& to,
                                     const QHash<qint64, qint64>& movedRows, const QDateTime& storedAt);

// The SHA-256 of a picture's bytes as the table keeps it.
QString digest(const QByteArray& bytes);

} // namespace PictureTable
