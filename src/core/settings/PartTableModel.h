#pragma once

#include <QSqlTableModel>

// The rows of the dictionary table `part`, in stored order, editable and written
// through at once. Rows are told apart by SQLite's rowid, not by their values: two
// parts with the same name and phrases are still two rows, and writing one never
// touches the other.
class PartTableModel final : public QSqlTableModel
{
    Q_OBJECT
public:
    PartTableModel(QObject* parent, const QSqlDatabase& database);

    // False (lastError() says why) when the file holds no table `part`.
    bool open();

protected:
    QString selectStatement() const override;
};
