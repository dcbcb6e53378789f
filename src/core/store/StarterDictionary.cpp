#include "store/StarterDictionary.h"

#include "store/PhraseDictionary.h"
#include "store/PhraseList.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace
{
struct Part {
    QString name;
    QStringList phrases[4];
};

int kindOf(const QString& column)
{
    for (int kind = 0; kind < 4; ++kind) {
        if (phraseColumn(PhraseKind(kind)) == column)
            return kind;
    }
    return -1;
}
} // namespace

bool importPhraseDictionary(const QString& textFile, const QString& dictionaryFile, QString& error)
{
    QFile file(textFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = QStringLiteral("无法读取辞典文本：%1").arg(QDir::toNativeSeparators(textFile));
        return false;
    }
    QList<Part> parts;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line =
            QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line == QStringLiteral("部位\t类别\t用语"))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const int kind = fields.size() == 3 ? kindOf(fields.at(1)) : -1;
        if (kind < 0 || fields.at(0).isEmpty() || fields.at(2).contains(PhraseSeparator)) {
            error = QStringLiteral("辞典文本第 %1 行格式不对：%2").arg(lineNumber).arg(line);
            return false;
        }
        auto part =
            std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.name == fields.at(0); });
        if (part == parts.end()) {
            parts.append(Part{fields.at(0), {}});
            part = parts.end() - 1;
        }
        part->phrases[kind].append(fields.at(2));
    }

    if (!createPhraseDictionary(dictionaryFile, error))
        return false;
    bool written = false;
    {
        auto dictionary = PhraseDictionary::open(dictionaryFile, error);
        if (dictionary && dictionary->database().transaction()) {
            written = true;
            for (const Part& part : std::as_const(parts)) {
                const auto row = dictionary->addRow(part.name);
                written = written && row != 0;
                for (int kind = 0; written && kind < 4; ++kind) {
                    // A part without phrases of a kind keeps a null column.
                    if (!part.phrases[kind].isEmpty())
                        written = dictionary->savePhraseList(row, PhraseKind(kind), part.phrases[kind]);
                }
                if (!written)
                    break;
            }
            written = written && dictionary->database().commit();
            if (!written)
                error = dictionary->lastError().isEmpty() ? dictionary->database().lastError()
                                                          : dictionary->lastError();
        } else if (dictionary) {
            error = dictionary->database().lastError();
        }
    }
    if (!written)
        QFile::remove(dictionaryFile);
    return written;
}
