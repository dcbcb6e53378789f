#include "query/ExamRecordSet.h"

#include "query/FigureTexts.h"
#include "shared/TextRules.h"
#include "store/ExamDatabase.h"

#include <QSqlError>
#include <algorithm>

namespace
{
constexpr int BlockRows = 64;
constexpr int CachedBlocks = 64;
} // namespace

ExamRecordSet::ExamRecordSet(SqlDatabase& database, QObject* parent)
    : QAbstractTableModel(parent), m_database(database),
      m_columns(database.columns(ExamColumns::Table).value_or(QList<ColumnSpec>())), m_blocks(CachedBlocks)
{
}

Result<> ExamRecordSet::select(const RecordSource& source)
{
    auto query = m_database.selectDateRange(ExamColumns::Table, ExamColumns::ExamDate, source.from, source.to,
                                            source.orderColumn, {});
    if (!query)
        return failure(query.error());
    QList<Bookmark> bookmarks;
    while (query->next())
        bookmarks.append(query->value(0).toLongLong());
    if (query->lastError().isValid())
        return failure(describeSqlError(query->lastError(), m_database.location()));

    beginResetModel();
    m_toldUnreadable = false;
    m_source = source;
    m_bookmarks = std::move(bookmarks);
    m_sorted = m_bookmarks;
    std::sort(m_sorted.begin(), m_sorted.end());
    m_blocks.clear();
    endResetModel();
    return {};
}

bool ExamRecordSet::isHeld(Bookmark bookmark) const
{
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
    QList<QVariant> values(columns.size());
    while (query->next()) {
        const Bookmark bookmark = query->value(0).toLongLong();
        if (!isHeld(bookmark))
            continue;
        for (int i = 0; i < values.size(); ++i)
            values[i] = query->value(i + 1);
        if (!visit(bookmark, values))
            return {};
    }
    if (query->lastError().isValid())
        return failure(describeSqlError(query->lastError(), m_database.location()));
    return {};
}

Result<QList<ExamRecordSet::DayTally>> ExamRecordSet::tallyByVisitDate(const QString& column,
                                                                       const QString& text) const
{
    QList<DayTally> tallies;
    if (m_bookmarks.isEmpty())
        return tallies;
    const bool filtered = !column.isEmpty();
    if (filtered && std::none_of(m_columns.cbegin(), m_columns.cend(),
                                 [&column](const ColumnSpec& known) { return known.name == column; }))
        return failure(QStringLiteral("表“%1”中没有“%2”这一列。").arg(ExamColumns::Table, column));
    // Rows saved since the rows were selected have higher bookmarks: they are not held.
    const QString statement =
        QStringLiteral("SELECT %1, count(*), count(CASE WHEN %2 = ? THEN 1 END), "
                       "sum(round(CAST(%3 AS DOUBLE PRECISION) * 100)) "
                       "FROM %4 WHERE %1 BETWEEN ? AND ? AND rowid <= ?%5 GROUP BY %1")
            .arg(quoteIdentifier(ExamColumns::ExamDate), quoteIdentifier(ExamColumns::Result),
                 quoteIdentifier(ExamColumns::Fee), quoteIdentifier(ExamColumns::Table),
                 filtered ? QStringLiteral(" AND %1 = ?").arg(quoteIdentifier(column)) : QString());
    return m_database.readWithReconnect([&] { return tally(statement, filtered, text); });
}

Result<QList<ExamRecordSet::DayTally>> ExamRecordSet::tally(const QString& statement, bool filtered,
                                                            const QString& text) const
{
    QList<DayTally> tallies;
    QSqlQuery query(m_database.connection());
    query.setForwardOnly(true);
    if (Result<> prepared = m_database.prepare(query, statement); !prepared)
        return failure(prepared.error());
    query.addBindValue(QStringLiteral("阳性"));
    query.addBindValue(m_source.from.toString(Qt::ISODate));
    query.addBindValue(m_source.to.toString(Qt::ISODate));
    query.addBindValue(m_sorted.last());
    if (filtered)
        query.addBindValue(text);
    if (Result<> executed = m_database.exec(query); !executed)
        return failure(executed.error());
    while (query.next())
        tallies.append({query.value(0), query.value(1).toLongLong(), query.value(2).toLongLong(),
                        query.value(3).toDouble()});
    if (query.lastError().isValid())
        return failure(describeSqlError(query.lastError(), m_database.location()));
    return tallies;
}

Result<int> ExamRecordSet::findFirst(const QString& column, const QString& text) const
{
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

Result<> ExamRecordSet::deleteRow(int row)
{
    if (row < 0 || row >= m_bookmarks.size())
        return failure(QStringLiteral("没有当前记录，无法删除。"));
    // A connection the server dropped since is opened anew first; a delete itself is
    // never repeated.
    if (Result<> connected = m_database.reconnectIfLost(); !connected)
        return connected;
    QSqlQuery query(m_database.connection());
    if (Result<> prepared = m_database.prepare(
            query, QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(ExamColumns::Table)));
        !prepared)
        return prepared;
    const Bookmark bookmark = m_bookmarks.at(row);
    query.addBindValue(bookmark);
    if (Result<> deleted = m_database.exec(query); !deleted)
        return deleted;
    // A row someone else deleted first is gone all the same.
    beginRemoveRows({}, row, row);
    m_bookmarks.removeAt(row);
    m_sorted.erase(std::lower_bound(m_sorted.begin(), m_sorted.end(), bookmark));
    m_blocks.clear();
    endRemoveRows();
    return {};
}

const ExamRecordSet::Block* ExamRecordSet::block(int row) const
{
    const int number = row / BlockRows;
    if (const Block* cached = m_blocks.object(number))
        return cached;
    const QList<Bookmark> wanted = m_bookmarks.mid(qsizetype(number) * BlockRows, BlockRows);
    Result<Block> read = m_database.readWithReconnect([&] { return readBlock(wanted); });
    // A block that could not be read shows empty cells; it is read again once it leaves the cache.
    auto* fetched = new Block(read ? std::move(*read) : Block());
    m_blocks.insert(number, fetched);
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
    const Block* rows = block(index.row());
    const auto found = rows->constFind(m_bookmarks.at(index.row()));
    if (found == rows->cend())
        return {};
    const QVariant& stored = found->at(index.column());
    if (role == Qt::DisplayRole)
        return displayText(index.column(), stored);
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
