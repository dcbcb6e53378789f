/*
 * Presents a date range of the exam table as a grid model that holds only the rowids (bookmarks)
 * found at select time, and fetches column values on demand. Rows are read in blocks of 64 rowids
 * kept in a cache of 64 blocks, so painting the grid reads the database once per uncached block.
 * m_bookmarks keeps the select order for row numbers, while m_sorted holds the same rowids sorted
 * for membership tests and set differences. scan, findFirst and tallyHeldRows reread the range and
 * keep, or correct for, only the held rows. deleteRow removes a row from the database and from the
 * model together.
 */
#include "query/ExamRecordSet.h"

#include "query/FigureTexts.h"
#include "shared/TextRules.h"
#include "store/ExamDatabase.h"
#include "store/PictureTable.h"
#include "store/StudyTable.h"

#include <QSqlError>
#include <algorithm>

namespace
{
// This is the number of rows per database read. block(row) covers rows number*64 to number*64+63,
// so row 130 is in block 2.
constexpr int BlockRows = 64;
// The cache's capacity. Blocks are inserted without a cost argument, so up to 64 blocks (4096
// rows) are kept.
constexpr int CachedBlocks = 64;
} // namespace

// Columns the database cannot describe give an empty column list, so the model shows no columns
// instead of failing.
ExamRecordSet::ExamRecordSet(SqlDatabase& database, QObject* parent)
    : QAbstractTableModel(parent), m_database(database),
      m_columns(database.columns(ExamColumns::Table).value_or(QList<ColumnSpec>())), m_blocks(CachedBlocks)
{
}

Result<> ExamRecordSet::select(const RecordSource& source)
{
    // Column 0 of the result is the rowid; with no extra columns requested, only rowids are read.
    auto query = m_database.selectDateRange(ExamColumns::Table, ExamColumns::ExamDate, source.from, source.to,
                                            source.orderColumn, {});
    if (!query)
        return failure(query.error());
    QList<Bookmark> bookmarks;
    while (query->next())
        bookmarks.append(query->value(0).toLongLong());
    // A query that stops with an error leaves the model as it was, because nothing is reset before
    // all rowids are in hand.
    if (query->lastError().isValid())
        return failure(describeSqlError(query->lastError(), m_database.location()));

    beginResetModel();
    // Cleared so that an unreadable block in the new selection is reported once again.
    m_toldUnreadable = false;
    m_source = source;
    m_bookmarks = std::move(bookmarks);
    m_sorted = m_bookmarks;
    std::sort(m_sorted.begin(), m_sorted.end());
    // Cached blocks belong to the old rowids, so they are dropped.
    m_blocks.clear();
    endResetModel();
    return {};
}

bool ExamRecordSet::isHeld(Bookmark bookmark) const
{
    // Requires m_sorted to be ascending, which select and deleteRow keep.
    return std::binary_search(m_sorted.cbegin(), m_sorted.cend(), bookmark);
}

Result<> ExamRecordSet::scan(const QStringList& columns, const Visit& visit) const
{
    if (m_bookmarks.isEmpty())
        return {};
    // The held rows are the source's rows as they were selected: a row written since
    // (by the editor) is not held until the next select.
    auto query = m_database.selectDateRange(ExamColumns::Table, ExamColumns::ExamDate, m_source.from,
                                            m_source.to, m_source.orderColumn, columns);
    if (!query)
        return failure(query.error());
    // values[i] holds requested column i. Query column 0 is the rowid, so each value is read from
    // column i + 1.
    QList<QVariant> values(columns.size());
    while (query->next()) {
        const Bookmark bookmark = query->value(0).toLongLong();
        // Rows in the range but not held, such as rows written since select, are skipped.
        if (!isHeld(bookmark))
            continue;
        for (int i = 0; i < values.size(); ++i)
            values[i] = query->value(i + 1);
        // When visit returns false the scan ends early and still reports success.
        if (!visit(bookmark, values))
            return {};
    }
    if (query->lastError().isValid())
        return failure(describeSqlError(query->lastError(), m_database.location()));
    return {};
}

Result<QList<ExamRecordSet::Tally>> ExamRecordSet::tallyHeldRows(const QString& column,
                                                                 const QString& text) const
{
    if (m_bookmarks.isEmpty())
        return QList<Tally>();
    const bool filtered = !column.isEmpty();
    // An unknown filter column is refused before any SQL is built, because its name is put into
    // the statement.
    if (filtered && std::none_of(m_columns.cbegin(), m_columns.cend(),
                                 [&column](const ColumnSpec& known) { return known.name == column; }))
        return failure(QStringLiteral("表“%1”中没有“%2”这一列。").arg(ExamColumns::Table, column));
    // These grouped counts cover the rows in the range now, not the held rows; the corrections
    // below bridge the difference.
    Result<QList<Tally>> tallies = m_database.readWithReconnect([&] { return tallyRange(column, text); });
    if (!tallies)
        return tallies;
    const Result<Strays> strays = straysOfTheRange();
    if (!strays)
        return failure(strays.error());

    // Gives a column's position in m_columns, or m_columns.size() when the name is absent.
    const auto columnIndex = [this](const QString& name) {
        return int(std::find_if(m_columns.cbegin(), m_columns.cend(),
                                [&name](const ColumnSpec& known) { return known.name == name; }) -
                   m_columns.cbegin());
    };
    const int dateAt = columnIndex(ExamColumns::ExamDate);
    const int feeAt = columnIndex(ExamColumns::Fee);
    const int resultAt = columnIndex(ExamColumns::Result);
    const int criterionAt = filtered ? columnIndex(column) : -1;
    // A stray row counts as the engine would have counted it: added when held outside the
    // range, taken off its group when inside it but not held.
    const auto correct = [&](const QList<Bookmark>& rows, qint64 sign) -> Result<> {
        // Example: a held row that has moved to a date outside the range is read and added with
        // sign 1 to its date and fee group, creating that group if the database returned none. A
        // row now inside the range but not held is subtracted with sign -1.
        for (qsizetype first = 0; first < rows.size(); first += BlockRows) {
            const Result<Block> read = readBlock(rows.mid(first, BlockRows));
            if (!read)
                return failure(read.error());
            for (const QList<QVariant>& stored : *read) {
                const bool matches = !filtered || (!stored.at(criterionAt).isNull() &&
                                                   stored.at(criterionAt).toString() == text);
                // A row counts as positive only when it also matches the filter, as in
                // tallyRange's last count.
                const bool positive = matches && stored.at(resultAt).toString() == QStringLiteral("阳性");
                auto group = std::find_if(tallies->begin(), tallies->end(), [&](const Tally& tally) {
                    // Groups are matched on the date and fee values as read, so a stray row may
                    // land in a group the database did not return.
                    return tally.visitDate == stored.at(dateAt) && tally.fee == stored.at(feeAt);
                });
                if (group == tallies->end())
                    group = tallies->insert(tallies->end(), Tally{stored.at(dateAt), stored.at(feeAt)});
                group->rows += sign;
                group->matching += matches ? sign : 0;
                group->positives += positive ? sign : 0;
            }
        }
        return {};
    };
    if (Result<> added = correct(strays->heldOutside, 1); !added)
        return failure(added.error());
    if (Result<> removed = correct(strays->notHeldInside, -1); !removed)
        return failure(removed.error());
    return tallies;
}

Result<QList<ExamRecordSet::Tally>> ExamRecordSet::tallyRange(const QString& column,
                                                              const QString& text) const
{
    const bool filtered = !column.isEmpty();
    const QString positive = QStringLiteral("%1 = ?").arg(quoteIdentifier(ExamColumns::Result));
    const QString matching = filtered ? QStringLiteral("%1 = ?").arg(quoteIdentifier(column)) : QString();
    // Filtered, the select list holds two placeholders for the filter text and one for the
    // positive result, all ahead of the two date bounds in WHERE. The bindings therefore go text,
    // text, result, lowest, highest; unfiltered, they are just result, lowest, highest.
    const QString statement =
        QStringLiteral("SELECT %1, %2, count(*), %3, %4 FROM %5 WHERE %1 BETWEEN ? AND ? GROUP BY %1, %2")
            .arg(quoteIdentifier(ExamColumns::ExamDate), quoteIdentifier(ExamColumns::Fee),
                 filtered ? QStringLiteral("count(CASE WHEN %1 THEN 1 END)").arg(matching)
                          : QStringLiteral("count(*)"),
                 QStringLiteral("count(CASE WHEN %1 THEN 1 END)")
                     .arg(filtered ? matching + QStringLiteral(" AND ") + positive : positive),
                 quoteIdentifier(ExamColumns::Table));
    QList<Tally> tallies;
    QSqlQuery query(m_database.connection());
    query.setForwardOnly(true);
    if (Result<> prepared = m_database.prepare(query, statement); !prepared)
        return failure(prepared.error());
    if (filtered)
        query.addBindValue(text);
    if (filtered)
        query.addBindValue(text);
    query.addBindValue(QStringLiteral("阳性"));
    const auto [lowest, highest] = m_database.dateRangeBounds(m_source.from, m_source.to);
    query.addBindValue(lowest);
    query.addBindValue(highest);
    if (Result<> executed = m_database.exec(query); !executed)
        return failure(executed.error());
    while (query.next())
        tallies.append({query.value(0), query.value(1), query.value(2).toLongLong(),
                        query.value(3).toLongLong(), query.value(4).toLongLong()});
    if (query.lastError().isValid())
        return failure(describeSqlError(query.lastError(), m_database.location()));
    return tallies;
}

Result<ExamRecordSet::Strays> ExamRecordSet::straysOfTheRange() const
{
    const Result<QList<Bookmark>> inside = m_database.bookmarksInDateRange(
        ExamColumns::Table, ExamColumns::ExamDate, m_source.from, m_source.to);
    if (!inside)
        return failure(inside.error());
    Strays strays;
    // set_difference needs both lists ascending; m_sorted is sorted in select.
    std::set_difference(m_sorted.cbegin(), m_sorted.cend(), inside->cbegin(), inside->cend(),
                        std::back_inserter(strays.heldOutside));
    std::set_difference(inside->cbegin(), inside->cend(), m_sorted.cbegin(), m_sorted.cend(),
                        std::back_inserter(strays.notHeldInside));
    return strays;
}

Result<int> ExamRecordSet::findFirst(const QString& column, const QString& text) const
{
    // 0 stands for no match; a found rowid maps back to its row through the select order.
    Bookmark match = 0;
    const Result<> scanned = scan({column}, [&](Bookmark bookmark, const QList<QVariant>& stored) {
        if (stored.first().isNull() || stored.first().toString() != text)
            return true;
        match = bookmark;
        return false;
    });
    if (!scanned)
        return failure(scanned.error());
    return match == 0 ? -1 : int(m_bookmarks.indexOf(match));
}

Result<> ExamRecordSet::deleteStoredRow(Bookmark bookmark)
{
    // Deletes the exam row, then its study identity and picture rows when those tables are usable.
    // Any failure returns early so that deleteRow can roll back.
    QSqlQuery query(m_database.connection());
    if (Result<> prepared = m_database.prepare(
            query, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(ExamColumns::Table)));
        !prepared)
        return prepared;
    query.addBindValue(bookmark);
    if (Result<> deleted = m_database.exec(query); !deleted)
        return deleted;
    // A failed usability check fails the delete, the same as a failed removal.
    const Result<bool> identities = StudyTable::usable(m_database);
    if (!identities)
        return failure(identities.error());
    if (*identities) {
        if (Result<> removed = StudyTable::remove(m_database, bookmark); !removed)
            return removed;
    }
    // The row's pictures on a server go with it (a file's picture files stay, as ever).
    const Result<bool> pictures = CompanionTables::usable(m_database, PictureTable::table());
    if (!pictures)
        return failure(pictures.error());
    return *pictures ? PictureTable::remove(m_database, bookmark) : Result<>{};
}

Result<> ExamRecordSet::deleteRow(int row)
{
    if (row < 0 || row >= m_bookmarks.size())
        return failure(QStringLiteral("没有当前记录，无法删除。"));
    // A connection the server dropped since is opened anew first; a delete itself is
    // never repeated.
    if (Result<> connected = m_database.reconnectIfLost(); !connected)
        return connected;
    const Bookmark bookmark = m_bookmarks.at(row);
    // The row's DICOM identity and, on a server, its pictures go with it, in one transaction.
    if (Result<> begun = m_database.transaction(); !begun)
        return begun;
    Result<> deleted = deleteStoredRow(bookmark);
    // Commits only after every part has succeeded. On failure, the rollback's own result is
    // ignored and the first error is returned.
    if (deleted)
        deleted = m_database.commit();
    if (!deleted) {
        (void)m_database.rollback();
        return deleted;
    }
    // A row someone else deleted first is gone all the same.
    beginRemoveRows({}, row, row);
    m_bookmarks.removeAt(row);
    // The bookmark is held, so lower_bound finds it exactly and m_sorted stays sorted.
    m_sorted.erase(std::lower_bound(m_sorted.begin(), m_sorted.end(), bookmark));
    // Rows after the deleted one move up by one and change block, so every cached block is
    // dropped.
    m_blocks.clear();
    endRemoveRows();
    return {};
}

const ExamRecordSet::Block* ExamRecordSet::block(int row) const
{
    const int number = row / BlockRows;
    if (const Block* cached = m_blocks.object(number))
        return cached;
    // The last block may be short, because mid stops at the end of m_bookmarks.
    const QList<Bookmark> wanted = m_bookmarks.mid(qsizetype(number) * BlockRows, BlockRows);
    Result<Block> read = m_database.readWithReconnect([&] { return readBlock(wanted); });
    // A block that could not be read shows empty cells; it is read again once it leaves the cache.
    auto* fetched = new Block(read ? std::move(*read) : Block());
    // The cache takes ownership of fetched, which is returned as its newest entry.
    m_blocks.insert(number, fetched);
    // Only the first failure since the last select is reported.
    if (!read && !m_toldUnreadable) {
        m_toldUnreadable = true;
        // data() runs while the grid paints: the window hears of it afterwards.
        auto* self = const_cast<ExamRecordSet*>(this);
        QMetaObject::invokeMethod(
            self, [self, reason = read.error()] { emit self->rowsUnreadable(reason); }, Qt::QueuedConnection);
    }
    return fetched;
}

Result<ExamRecordSet::Block> ExamRecordSet::readBlock(const QList<Bookmark>& wanted) const
{
    QStringList names;
    for (const ColumnSpec& column : m_columns)
        names.append(quoteIdentifier(column.name));
    QStringList marks;
    // There is one placeholder per rowid; for example, three rowids give IN (?,?,?).
    marks.fill(QStringLiteral("?"), wanted.size());
    QSqlQuery query(m_database.connection());
    query.setForwardOnly(true);
    if (Result<> prepared = m_database.prepare(
            query, QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3)")
                       .arg(names.join(QStringLiteral(", ")), quoteIdentifier(ExamColumns::Table),
                            marks.join(QLatin1Char(','))));
        !prepared)
        return failure(prepared.error());
    for (const Bookmark bookmark : wanted)
        query.addBindValue(bookmark);
    if (Result<> executed = m_database.exec(query); !executed)
        return failure(executed.error());
    Block fetched;
    while (query.next()) {
        QList<QVariant> values;
        values.reserve(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            values.append(query.value(i + 1));
        // Rows are keyed by rowid because IN returns them in no set order. A rowid deleted since
        // select is simply absent, and data() then shows its cells empty.
        fetched.insert(query.value(0).toLongLong(), std::move(values));
    }
    if (query.lastError().isValid())
        return failure(describeSqlError(query.lastError(), m_database.location()));
    return fetched;
}

int ExamRecordSet::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_bookmarks.size());
}

int ExamRecordSet::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString ExamRecordSet::displayText(int column, const QVariant& stored) const
{
    // storedToValue converts by the column's spec. Dates and floats get their display forms; other
    // values get their text.
    const QVariant value = storedToValue(m_columns.at(column), stored);
    switch (value.typeId()) {
    case QMetaType::QDate:
        return TextRules::shortDateText(value.toDate());
    case QMetaType::Float:
        return FigureTexts::singleText(value.toFloat());
    default:
        // A grid cell shows one line; the whole text is in its tooltip.
        return value.toString().replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
}

QVariant ExamRecordSet::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_bookmarks.size() || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Each cell asks for its block, and cells after the first in a block are served from the
    // cache.
    const Block* rows = block(index.row());
    const auto found = rows->constFind(m_bookmarks.at(index.row()));
    if (found == rows->cend())
        return {};
    const QVariant& stored = found->at(index.column());
    if (role == Qt::DisplayRole)
        return displayText(index.column(), stored);
    // Tooltips carry the raw stored value, newlines included, only for text and memo columns.
    const ColumnKind kind = m_columns.at(index.column()).kind;
    return kind == ColumnKind::Memo || kind == ColumnKind::Text ? stored : QVariant();
}

QVariant ExamRecordSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}
