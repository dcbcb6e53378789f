/*
 * Keeps the DICOM identity of each exam row in the companion table echostudy: one row per exam
 * row, keyed by the exam row's bookmark in examrow. The table's create statement and privileges
 * live in a single static CompanionTable, which present, usable and ensure pass to
 * CompanionTables. write replaces a row by deleting it and inserting it again, stamped with the
 * exam row's name, number and date. read compares those stamped values with the current row, so an
 * identity left over from a deleted row whose bookmark came back is ignored. copy and
 * renamePictures rewrite rows in bulk.
 */
#include "store/StudyTable.h"

#include "store/ExamDatabase.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace StudyTable
{

namespace
{

// The values of an exam row an identity is made for.
struct RowOwner {
    QString name;
    QString examNo;
    QDate examDate;
};

// The exam number becomes decimal text (1234 gives "1234"), a null number becomes an empty string,
// and a date that is not a QDate becomes an invalid QDate. This way read and write compare the
// same forms.
RowOwner ownerOf(const TableCursor& row)
{
    const QVariant number = row.value(ExamColumns::ExamNo);
    const QVariant date = row.value(ExamColumns::ExamDate);
    return {row.value(ExamColumns::Name).toString(),
            number.isNull() ? QString() : QString::number(number.toLongLong()),
            date.typeId() == QMetaType::QDate ? date.toDate() : QDate()};
}

// Writes the picture map as one compact JSON object from string to string.
QString picturesText(const QHash<QString, QString>& pictures)
{
    QJsonObject object;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        object.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Empty or unparseable text yields an empty map, because the object of a document that is not an
// object is empty.
QHash<QString, QString> picturesFrom(const QString& text)
{
    QHash<QString, QString> pictures;
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        pictures.insert(it.key(), it.value().toString());
    return pictures;
}

// Fourteen columns in a fixed order: insertRow binds values in this order, read indexes results by
// it (0 is examrow, 13 is personname), and copy's loop up to 14 depends on it.
const QString kIdentityColumns =
    QStringLiteral("examrow, patientname, examno, examdate, studyuid, studytime, "
                   "imageseries, reportseries, pictures, reportuid, reports, accession, "
                   "patientid, personname");

// values must hold exactly fourteen entries, in kIdentityColumns order.
Result<> insertRow(SqlDatabase& database, const QVariantList& values)
{
    QSqlQuery query(database.connection());
    if (Result<> prepared = database.prepare(
            query,
            QStringLiteral("INSERT INTO echostudy (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(kIdentityColumns));
        !prepared)
        return prepared;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return database.exec(query);
}

} // namespace

const CompanionTable& table()
{
    // Built on the first call. examdate and studytime are TEXT on both engines and hold ISO text.
    static const CompanionTable identities{
        Table,
        QStringLiteral("CREATE TABLE IF NOT EXISTS echostudy (examrow BIGINT PRIMARY KEY, patientname TEXT, "
                       "examno TEXT, examdate TEXT, studyuid TEXT NOT NULL, studytime TEXT, "
                       "imageseries TEXT, reportseries TEXT, pictures TEXT, reportuid TEXT, reports INTEGER, "
                       "accession TEXT, patientid TEXT, personname TEXT)"),
        QStringLiteral("SELECT, INSERT, DELETE")};
    return identities;
}

QString createStatement()
{
    return table().createStatement;
}

Result<bool> present(SqlDatabase& database)
{
    return CompanionTables::present(database, table());
}

Result<bool> usable(SqlDatabase& database)
{
    return CompanionTables::usable(database, table());
}

Result<> ensure(SqlDatabase& database)
{
    return CompanionTables::ensure(database, table());
}

Result<std::optional<DicomStudy>> read(SqlDatabase& database, const TableCursor& row)
{
    // Checks usable rather than present, so a server role without grants gets no identity instead
    // of a failure.
    const Result<bool> there = usable(database);
    if (!there)
        return failure(there.error());
    if (!*there)
        return std::nullopt;
    QSqlQuery query(database.connection());
    if (Result<> prepared = database.prepare(
            query, QStringLiteral("SELECT %1 FROM echostudy WHERE examrow = ?").arg(kIdentityColumns));
        !prepared)
        return failure(prepared.error());
    query.addBindValue(row.bookmark());
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    // When no identity is stored for this bookmark, the result is nothing, not a failure.
    if (!query.next())
        return std::nullopt;
    DicomStudy study;
    study.examRow = query.value(0).toLongLong();
    study.patientName = query.value(1).toString();
    study.examNo = query.value(2).toString();
    // Dates and times are parsed back from the ISO text that write stored; an empty examdate gives
    // an invalid QDate.
    study.examDate = QDate::fromString(query.value(3).toString(), Qt::ISODate);
    study.studyInstanceUid = query.value(4).toString();
    study.studyTime = QTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
    study.imageSeriesUid = query.value(6).toString();
    study.reportSeriesUid = query.value(7).toString();
    study.pictureInstanceUids = picturesFrom(query.value(8).toString());
    study.reportInstanceUid = query.value(9).toString();
    study.reportInstances = query.value(10).toInt();
    study.accessionNumber = query.value(11).toString();
    study.patientId = query.value(12).toString();
    study.personName = query.value(13).toString();
    // An identity made for a different name, number or date does not belong to this row.
    const RowOwner owner = ownerOf(row);
    if (!study.madeFor(owner.name, owner.examNo, owner.examDate))
        return std::nullopt;
    return study;
}

Result<> write(SqlDatabase& database, const TableCursor& row, DicomStudy& study)
{
    const RowOwner owner = ownerOf(row);
    // The row's own values overwrite whatever the caller put in study, so the stored stamp always
    // matches what read checks.
    study.examRow = row.bookmark();
    study.patientName = owner.name;
    study.examNo = owner.examNo;
    study.examDate = owner.examDate;
    // Replacing means deleting and then inserting, because examrow is the primary key and a second
    // insert of the same key would fail.
    if (Result<> removed = remove(database, study.examRow); !removed)
        return removed;
    return insertRow(
        database, {study.examRow, study.patientName, study.examNo,
                   study.examDate.isValid() ? study.examDate.toString(Qt::ISODate) : QString(),
                   study.studyInstanceUid, study.studyTime.toString(Qt::ISODateWithMs), study.imageSeriesUid,
                   study.reportSeriesUid, picturesText(study.pictureInstanceUids), study.reportInstanceUid,
                   study.reportInstances, study.accessionNumber, study.patientId, study.personName});
}

Result<> copy(SqlDatabase& from, SqlDatabase& to, const QHash<qint64, qint64>& movedRows)
{
    const Result<bool> there = present(from);
    // A missing table ends the copy successfully; a failed check returns its error.
    if (!there || !*there)
        return there ? Result<>{} : failure(there.error());
    QSqlQuery rows(from.connection());
    rows.setForwardOnly(true);
    if (Result<> prepared = from.prepare(
            rows, QStringLiteral("SELECT %1 FROM echostudy ORDER BY examrow").arg(kIdentityColumns));
        !prepared)
        return prepared;
    if (Result<> run = from.exec(rows); !run)
        return run;
    // For example, movedRows {5→12} inserts old row 5's identity as row 12, with columns 1 to 13
    // copied unchanged.
    while (rows.next()) {
        // An identity whose row is gone stays behind.
        const auto moved = movedRows.constFind(rows.value(0).toLongLong());
        if (moved == movedRows.cend())
            continue;
        QVariantList values{*moved};
        for (int i = 1; i < 14; ++i)
            values.append(rows.value(i));
        if (Result<> inserted = insertRow(to, values); !inserted)
            return inserted;
    }
    return {};
}

// Deleting an examrow that has no identity affects no row and still succeeds.
Result<> remove(SqlDatabase& database, qint64 examRow)
{
    QSqlQuery query(database.connection());
    if (Result<> prepared =
            database.prepare(query, QStringLiteral("DELETE FROM echostudy WHERE examrow = ?"));
        !prepared)
        return prepared;
    query.addBindValue(examRow);
    return database.exec(query);
}

Result<> renamePictures(SqlDatabase& database, const QHash<QString, QString>& renamed)
{
    const Result<bool> there = present(database);
    if (!there || !*there)
        return there ? Result<>() : failure(there.error());
    QSqlQuery rows(database.connection());
    if (Result<> prepared = database.prepare(rows, QStringLiteral("SELECT examrow, pictures FROM echostudy"));
        !prepared)
        return prepared;
    if (Result<> run = database.exec(rows); !run)
        return run;
    // Changes are collected in full before any update runs, so the select is never walked while
    // the same table is being written.
    QList<std::pair<qint64, QString>> changed;
    while (rows.next()) {
        QHash<QString, QString> pictures;
        const QHash<QString, QString> stored = picturesFrom(rows.value(1).toString());
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            pictures.insert(renamed.value(it.key(), it.key()), it.value());
        // Only rows whose map actually changed are written back.
        if (pictures != stored)
            changed.append({rows.value(0).toLongLong(), picturesText(pictures)});
    }
    QSqlQuery update(database.connection());
    if (Result<> prepared =
            database.prepare(update, QStringLiteral("UPDATE echostudy SET pictures = ? WHERE examrow = ?"));
        !prepared)
        return prepared;
    // The prepared update is reused, rebinding both values for each row. The loop stops at the
    // first failure, and earlier updates stay within the caller's transaction.
    for (const auto& [row, pictures] : changed) {
        update.addBindValue(pictures);
        update.addBindValue(row);
        if (Result<> written = database.exec(update); !written)
            return written;
    }
    return {};
}

} // namespace StudyTable
