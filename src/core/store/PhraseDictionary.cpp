/*
 * Names the `part` table's phrase columns and schema, makes new dictionary files, and wraps an
 * open dictionary around a single TableCursor on `part`. Every read and write goes through that
 * cursor, so each call moves its position. rows walks the cursor from the first row. The edits
 * seek a row by bookmark, then edit, set and update, and cancel on any failure so no pending
 * change is left for the next call. Only open sets the cursor, which the other methods rely on.
 */
#include "store/PhraseDictionary.h"

#include "store/PhraseList.h"

#include <QDir>
#include <QFile>

QString phraseColumn(PhraseKind kind)
{
    switch (kind) {
    case PhraseKind::Basic:
        return PartColumns::Basic;
    case PhraseKind::Normal:
        return PartColumns::Normal;
    case PhraseKind::Abnormal:
        return PartColumns::Abnormal;
    case PhraseKind::Impression:
        return PartColumns::Impression;
    }
    // Reached only by a value outside the enum, such as PhraseKind(7), which falls back to the
    // basic column.
    return PartColumns::Basic;
}

const QList<ColumnSpec>& partTableColumns()
{
    static const QList<ColumnSpec> columns = {
        {PartColumns::Name, ColumnKind::Text, 50},      {PartColumns::Basic, ColumnKind::Memo, 0},
        {PartColumns::Normal, ColumnKind::Memo, 0},     {PartColumns::Abnormal, ColumnKind::Memo, 0},
        {PartColumns::Impression, ColumnKind::Memo, 0},
    };
    return columns;
}

Result<> createPhraseDictionary(const QString& fileName)
{
    SqlDatabase database;
    if (Result<> created = database.create(fileName); !created)
        return created;
    Result<> made = database.createTable(PartColumns::Table, partTableColumns());
    // A file whose table could not be made is closed, then deleted, so it is not left behind as a
    // dictionary without `part`.
    if (!made) {
        database.close();
        QFile::remove(fileName);
    }
    return made;
}

Result<std::unique_ptr<PhraseDictionary>> PhraseDictionary::open(const QString& fileName)
{
    std::unique_ptr<PhraseDictionary> dictionary(new PhraseDictionary);
    dictionary->m_database.setRole(DatabaseRole::PhraseDictionary);
    if (Result<> opened = dictionary->m_database.open(fileName); !opened)
        return failure(opened.error());
    Result<TableCursor> cursor = TableCursor::open(dictionary->m_database, PartColumns::Table);
    // A missing table and a missing column give the same refusal, naming the file.
    if (!cursor || !cursor->hasColumns(partTableColumns()))
        return failure(QStringLiteral("文件不是用户辞典数据库（缺少表 part 或其中的列）：%1")
                           .arg(QDir::toNativeSeparators(fileName)));
    dictionary->m_cursor = std::move(*cursor);
    return dictionary;
}

Result<QList<PartRow>> PhraseDictionary::rows()
{
    QList<PartRow> result;
    TableCursor& cursor = *m_cursor;
    // A failed move ends the loop and discards the rows read so far. An empty table gives an empty
    // list: moveFirst succeeds and atEnd is at once true.
    Result<> step = cursor.moveFirst();
    for (; step && !cursor.atEnd(); step = cursor.moveNext()) {
        PartRow row;
        row.rowId = cursor.bookmark();
        row.name = cursor.value(PartColumns::Name);
        for (int kind = 0; kind < 4; ++kind)
            row.phrases[kind] = cursor.value(phraseColumn(PhraseKind(kind)));
        result.append(row);
    }
    if (!step)
        return failure(step.error());
    return result;
}

Result<TableCursor::Bookmark> PhraseDictionary::addRow(const QString& name)
{
    // The new row is kept only if the name and the update both succeed; otherwise cancelUpdate
    // drops it. On success, the bookmark of the last modified row becomes its rowId.
    m_cursor->addNew();
    Result<> written = m_cursor->setValue(PartColumns::Name, name);
    if (written)
        written = m_cursor->update();
    if (!written) {
        m_cursor->cancelUpdate();
        return failure(written.error());
    }
    return m_cursor->lastModified();
}

Result<> PhraseDictionary::deleteRow(TableCursor::Bookmark rowId)
{
    if (Result<> found = m_cursor->setBookmark(rowId); !found)
        return found;
    return m_cursor->deleteCurrent();
}

Result<> PhraseDictionary::setColumn(TableCursor::Bookmark rowId, const QString& column,
                                     const QVariant& value)
{
    Result<> written = m_cursor->setBookmark(rowId);
    if (written)
        written = m_cursor->edit();
    if (written)
        written = m_cursor->setValue(column, value);
    if (written)
        written = m_cursor->update();
    if (!written)
        m_cursor->cancelUpdate();
    return written;
}

Result<> PhraseDictionary::setName(TableCursor::Bookmark rowId, const QString& name)
{
    return setColumn(rowId, PartColumns::Name, name);
}

Result<> PhraseDictionary::setPhrases(TableCursor::Bookmark rowId, PhraseKind kind, const QString& stored)
{
    return setColumn(rowId, phraseColumn(kind), stored);
}

Result<> PhraseDictionary::savePhraseList(TableCursor::Bookmark rowId, PhraseKind kind,
                                          const QStringList& phrases)
{
    return setPhrases(rowId, kind, encodePhraseList(phrases));
}
