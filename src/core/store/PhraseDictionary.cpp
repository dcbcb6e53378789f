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

bool createPhraseDictionary(const QString& fileName, QString& error)
{
    SqlDatabase database;
    if (!database.create(fileName)) {
        error = database.lastError();
        return false;
    }
    if (!database.createTable(PartColumns::Table, partTableColumns())) {
        error = database.lastError();
        database.close();
        QFile::remove(fileName);
        return false;
    }
    return true;
}

std::unique_ptr<PhraseDictionary> PhraseDictionary::open(const QString& fileName, QString& error)
{
    std::unique_ptr<PhraseDictionary> dictionary(new PhraseDictionary);
    if (!dictionary->m_database.open(fileName)) {
        error = dictionary->m_database.lastError();
        return nullptr;
    }
    dictionary->m_cursor = std::make_unique<TableCursor>(dictionary->m_database, PartColumns::Table);
    if (!dictionary->m_cursor->hasColumns(partTableColumns())) {
        error = QStringLiteral("文件不是用户辞典数据库（缺少表 part 或其中的列）：%1")
                    .arg(QDir::toNativeSeparators(fileName));
        return nullptr;
    }
    return dictionary;
}

QList<PartRow> PhraseDictionary::rows()
{
    QList<PartRow> result;
    TableCursor& cursor = *m_cursor;
    for (bool more = cursor.moveFirst(); more; more = cursor.moveNext()) {
        PartRow row;
        row.rowId = cursor.bookmark();
        row.name = cursor.value(PartColumns::Name);
        for (int kind = 0; kind < 4; ++kind)
            row.phrases[kind] = cursor.value(phraseColumn(PhraseKind(kind)));
        result.append(row);
    }
    m_lastError = cursor.lastError();
    return result;
}

TableCursor::Bookmark PhraseDictionary::addRow(const QString& name)
{
    m_cursor->addNew();
    if (!m_cursor->setValue(PartColumns::Name, name) || !m_cursor->update()) {
        m_lastError = m_cursor->lastError();
        m_cursor->cancelUpdate();
        return 0;
    }
    return m_cursor->lastModified();
}

bool PhraseDictionary::deleteRow(TableCursor::Bookmark rowId)
{
    if (!m_cursor->setBookmark(rowId) || !m_cursor->deleteCurrent()) {
        m_lastError = m_cursor->lastError();
        return false;
    }
    return true;
}

bool PhraseDictionary::setColumn(TableCursor::Bookmark rowId, const QString& column, const QVariant& value)
{
    if (!m_cursor->setBookmark(rowId) || !m_cursor->edit() || !m_cursor->setValue(column, value) ||
        !m_cursor->update()) {
        m_lastError = m_cursor->lastError();
        m_cursor->cancelUpdate();
        return false;
    }
    return true;
}

bool PhraseDictionary::setName(TableCursor::Bookmark rowId, const QString& name)
{
    return setColumn(rowId, PartColumns::Name, name);
}

bool PhraseDictionary::setPhrases(TableCursor::Bookmark rowId, PhraseKind kind, const QString& stored)
{
    return setColumn(rowId, phraseColumn(kind), stored);
}

bool PhraseDictionary::savePhraseList(TableCursor::Bookmark rowId, PhraseKind kind,
                                      const QStringList& phrases)
{
    return setPhrases(rowId, kind, encodePhraseList(phrases));
}
