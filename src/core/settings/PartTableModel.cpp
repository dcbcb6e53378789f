/*
 * Opens the dictionary table `part` with SQLite's rowid as its primary key and builds the select
 * so that the rowid comes after the table's own columns. Rows come back in rowid order, and each
 * edit is written as soon as a field changes.
 */
#include "settings/PartTableModel.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

namespace
{
const QString kTable = QStringLiteral("part");
const QString kRowId = QStringLiteral("rowid");
} // namespace

PartTableModel::PartTableModel(QObject* parent, const QSqlDatabase& database)
    : QSqlTableModel(parent, database)
{
    // With OnFieldChange, each edited cell goes to the database at once, without a call to
    // submitAll.
    setEditStrategy(OnFieldChange);
}

bool PartTableModel::open()
{
    setTable(kTable);
    // An empty record() means setTable found no such table, so open fails before any select.
    if (record().isEmpty())
        return false;
    // A one-field key on rowid, typed as a 64-bit integer, makes the model's updates and deletes
    // filter on rowid instead of comparing every column value.
    QSqlIndex key(QString(), kRowId);
    key.append(QSqlField(kRowId, QMetaType(QMetaType::LongLong), kTable));
    setPrimaryKey(key);
    return select();
}

QString PartTableModel::selectStatement() const
{
    // The table's own columns keep their positions; the rowid comes last, hidden, as
    // the key of every update and delete.
    const QSqlDriver* driver = database().driver();
    const QSqlRecord columns = record();
    QStringList fields;
    for (int i = 0; i < columns.count(); ++i)
        fields << driver->escapeIdentifier(columns.fieldName(i), QSqlDriver::FieldName);
    fields << kRowId;
    QString statement = QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                        QStringLiteral(" FROM ") + driver->escapeIdentifier(kTable, QSqlDriver::TableName);
    if (!filter().isEmpty())
        statement += QStringLiteral(" WHERE ") + filter();
    // Any sort set on the model is not used: rows always come in rowid order.
    return statement + QStringLiteral(" ORDER BY rowid");
}
