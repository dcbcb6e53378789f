#pragma once

#include "shared/Result.h"
#include "store/SqlDatabase.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QDate>
#include <functional>

// Which rows of `echosysset` the query window holds: those whose visit date lies in
// [from, to], in stored order or ordered by one of the table's columns.
struct RecordSource {
    QDate from;
    QDate to;
    QString orderColumn; // empty: stored order
};

// The rows the query window holds, as the model of its grid: every column of the table,
// headed by its name. Selecting keeps only the held rows' bookmarks, in grid order; the
// rows' contents are read in small blocks as the grid shows them, so a range of a million
// rows opens as quickly as a short one. No statement is left open between calls, so the
// report editor can write to the file while the window is open.
class ExamRecordSet final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Bookmark = qint64;

    // Over table `echosysset` of an open exam database, holding no rows yet.
    explicit ExamRecordSet(SqlDatabase& database, QObject* parent = nullptr);

    // Holds the rows the source selects, from the first row on. On failure the rows held
    // before stay.
    Result<> select(const RecordSource& source);
    const RecordSource& source() const { return m_source; }
    const QList<ColumnSpec>& columns() const { return m_columns; }

    qint64 heldRows() const { return m_bookmarks.size(); }
    Bookmark bookmark(int row) const { return m_bookmarks.value(row); }

    // Walks the held rows in grid order, handing each row's bookmark and stored values of
    // `columns` to visit until it returns false.
    using Visit = std::function<bool(Bookmark, const QList<QVariant>& stored)>;
    Result<> scan(const QStringList& columns, const Visit& visit) const;

    // The held rows (exactly those: not a row another workstation has moved into the
    // range since they were selected) counted per stored visit date and stored fee:
    // rows, and of them the rows whose column holds exactly `text` (every row without a
    // column) and their positive results (结果 exactly "阳性"). The engine counts the
    // range through the visit date's index; rows that entered or left it since the
    // select are corrected one by one, so a hundred thousand rows take milliseconds.
    struct Tally {
        QVariant visitDate;
        QVariant fee;
        qint64 rows = 0;
        qint64 matching = 0;
        qint64 positives = 0; // among the matching rows
    };
    Result<QList<Tally>> tallyHeldRows(const QString& column = {}, const QString& text = {}) const;

    // The first held row in grid order whose column holds exactly this text; -1 when none.
    Result<int> findFirst(const QString& column, const QString& text) const;

    // Deletes the row (and its DICOM identity) from the table at once and stops holding
    // it. On failure the row stays, in the table and in the grid.
    Result<> deleteRow(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Rows shown in the grid could not be read (the server is gone, the file locked):
    // their cells stay empty. Told once until the next select, after the painting.
    void rowsUnreadable(const QString& reason);

private:
    // Inside the caller's transaction.
    Result<> deleteStoredRow(Bookmark bookmark);
    using Block = QHash<Bookmark, QList<QVariant>>; // stored values by bookmark
    const Block* block(int row) const;
    Result<Block> readBlock(const QList<Bookmark>& wanted) const;
    Result<QList<Tally>> tallyRange(const QString& column, const QString& text) const;
    // The held rows that have left the source's range since the select, and the rows in
    // it now that are not held.
    struct Strays {
        QList<Bookmark> heldOutside;
        QList<Bookmark> notHeldInside;
    };
    Result<Strays> straysOfTheRange() const;
    bool isHeld(Bookmark bookmark) const;
    QString displayText(int column, const QVariant& stored) const;

    SqlDatabase& m_database;
    QList<ColumnSpec> m_columns;
    RecordSource m_source;
    QList<Bookmark> m_bookmarks; // grid order
    QList<Bookmark> m_sorted;    // the same, ascending, to test whether a row is held
    mutable QCache<int, Block> m_blocks;
    mutable bool m_toldUnreadable = false;
};
