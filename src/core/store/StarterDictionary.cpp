/*
 * Builds a new phrase dictionary file from a tab-separated text. readParts parses the whole text
 * into parts, each holding four phrase lists, kept in the order the parts first appear, before
 * anything is written. importPhraseDictionary then creates the file, and writeParts fills it
 * inside one transaction. When writing fails, the file is removed.
 */
#include "store/StarterDictionary.h"

#include "store/PhraseDictionary.h"
#include "store/PhraseList.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace
{
// One body part with its phrases per PhraseKind, indexed 0 to 3 in the order kindOf returns.
struct Part {
    QString name;
    QStringList phrases[4];
};

// Compares the column name with phraseColumn of each of the four kinds and returns the matching
// index, or -1 when none matches; readParts treats -1 as a malformed line.
int kindOf(const QString& column)
{
    for (int kind = 0; kind < 4; ++kind) {
        if (phraseColumn(PhraseKind(kind)) == column)
            return kind;
    }
    return -1;
}

Result<QList<Part>> readParts(const QString& textFile)
{
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return failure(QStringLiteral("无法读取辞典文本：%1").arg(QDir::toNativeSeparators(textFile)));
    QList<Part> parts;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        // Both \n and \r are stripped, so a file with \r\n endings yields the same fields as one
        // with \n endings.
        const QString line =
            QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line == QStringLiteral("部位\t类别\t用语"))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A line must split into exactly three fields with a known kind, a non-empty part and a
        // phrase that does not contain PhraseSeparator. Any other line fails the whole import,
        // reporting a line number counted from 1 that includes skipped lines.
        const int kind = fields.size() == 3 ? kindOf(fields.at(1)) : -1;
        if (kind < 0 || fields.at(0).isEmpty() || fields.at(2).contains(PhraseSeparator))
            return failure(QStringLiteral("辞典文本第 %1 行格式不对：%2").arg(lineNumber).arg(line));
        // The linear search keeps parts in first-appearance order: a line for part A that follows
        // lines for B adds to A's existing entry.
        auto part =
            std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.name == fields.at(0); });
        if (part == parts.end()) {
            parts.append(Part{fields.at(0), {}});
            part = parts.end() - 1;
        }
        part->phrases[kind].append(fields.at(2));
    }
    return parts;
}

// One transaction for every row; the dictionary closes again before the caller goes on.
Result<> writeParts(const QString& dictionaryFile, const QList<Part>& parts)
{
    const Result<std::unique_ptr<PhraseDictionary>> opened = PhraseDictionary::open(dictionaryFile);
    if (!opened)
        return failure(opened.error());
    PhraseDictionary& dictionary = **opened;
    // No path that returns early calls commit; importPhraseDictionary then deletes the file.
    if (Result<> begun = dictionary.database().transaction(); !begun)
        return begun;
    for (const Part& part : parts) {
        const Result<TableCursor::Bookmark> row = dictionary.addRow(part.name);
        if (!row)
            return failure(row.error());
        for (int kind = 0; kind < 4; ++kind) {
            // A part without phrases of a kind keeps a null column.
            if (part.phrases[kind].isEmpty())
                continue;
            if (Result<> saved = dictionary.savePhraseList(*row, PhraseKind(kind), part.phrases[kind]);
                !saved)
                return saved;
        }
    }
    return dictionary.database().commit();
}
} // namespace

Result<> importPhraseDictionary(const QString& textFile, const QString& dictionaryFile)
{
    const Result<QList<Part>> parts = readParts(textFile);
    if (!parts)
        return failure(parts.error());
    // Parsing runs first, so a malformed text leaves no file behind.
    if (Result<> created = createPhraseDictionary(dictionaryFile); !created)
        return created;
    Result<> written = writeParts(dictionaryFile, *parts);
    // The file is removed only after writeParts has returned, by which point the dictionary it
    // opened has gone out of scope.
    if (!written)
        QFile::remove(dictionaryFile);
    return written;
}
