/*
 * Converts phrase lists to and from their stored text. Both readings make one pass over the
 * characters and differ only in whether text after the last separator counts. A non-empty list
 * survives encoding then loadPhraseList: ["a","b"] becomes "a◣b◣" and back.
 */
#include "store/PhraseList.h"

namespace
{
QStringList split(const QString& stored, bool keepTail)
{
    QStringList phrases;
    QString current;
    for (const QChar c : stored) {
        if (c == PhraseSeparator) {
            phrases.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (keepTail && !current.isEmpty())
        phrases.append(current);
    return phrases;
}
} // namespace

QStringList parsePhrases(const QString& stored)
{
    return split(stored, false);
}

QStringList loadPhraseList(const QString& stored)
{
    return split(stored, true);
}

QString encodePhraseList(const QStringList& phrases)
{
    if (phrases.isEmpty())
        return QStringLiteral(" ");
    QString stored;
    for (const QString& phrase : phrases)
        stored += phrase + PhraseSeparator;
    return stored;
}
