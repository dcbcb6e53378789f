#pragma once

#include "store/SqlDatabase.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

// The phrase dictionary (file Systemdoc.mdb): table `part`, one row per examined part.
namespace PartColumns
{
inline const QString Table = QStringLiteral("part");
inline const QString Name = QStringLiteral("部位");
inline const QString Basic = QStringLiteral("基本用语");
inline const QString Normal = QStringLiteral("正常用语");
inline const QString Abnormal = QStringLiteral("异常用语");
inline const QString Impression = QStringLiteral("提示用语");
} // namespace PartColumns

// The four phrase columns, in the order of the dictionary editor's tabs.
enum class PhraseKind { Basic = 0, Normal = 1, Abnormal = 2, Impression = 3 };
QString phraseColumn(PhraseKind kind);

// 部位 is a short text; the four phrase lists are texts of any length.
const QList<ColumnSpec>& partTableColumns();

// One row of `part`. Null columns stay null QVariants; text columns are QStrings.
struct PartRow {
    TableCursor::Bookmark rowId = 0;
    QVariant name;
    QVariant phrases[4]; // indexed by PhraseKind

    QString nameText() const { return name.toString(); }
    QVariant phraseValue(PhraseKind kind) const { return phrases[int(kind)]; }
};

// Makes a new dictionary file with an empty `part`; an existing file is refused.
Result<> createPhraseDictionary(const QString& fileName);

// An open phrase dictionary. Reading gives the rows in stored order; writes go to the
// file at once.
class PhraseDictionary final
{
public:
    // Opens the file and checks that it holds `part` with its five columns.
    static Result<std::unique_ptr<PhraseDictionary>> open(const QString& fileName);

    Result<QList<PartRow>> rows();
    // Appends a row with this name (the other columns null); its rowId.
    Result<TableCursor::Bookmark> addRow(const QString& name);
    Result<> deleteRow(TableCursor::Bookmark rowId);
    Result<> setName(TableCursor::Bookmark rowId, const QString& name);
    // Stores one phrase column as given (the raw PhraseList text).
    Result<> setPhrases(TableCursor::Bookmark rowId, PhraseKind kind, const QString& stored);
    // The dictionary editor's store: the list encoded with encodePhraseList.
    Result<> savePhraseList(TableCursor::Bookmark rowId, PhraseKind kind, const QStringList& phrases);

    SqlDatabase& database() { return m_database; }
    TableCursor& cursor() { return *m_cursor; }

private:
    PhraseDictionary() = default;
    Result<> setColumn(TableCursor::Bookmark rowId, const QString& column, const QVariant& value);

    SqlDatabase m_database;
    std::optional<TableCursor> m_cursor;
};
