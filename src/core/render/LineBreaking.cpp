#include "render/LineBreaking.h"

#include <QList>

namespace
{
bool isClosingMark(QStringView character)
{
    static const QString closing = QStringLiteral("，。、；：？！）》」』】〉〕”’…,.;:?!)]}%");
    return character.size() == 1 && closing.contains(character.front());
}

bool isOpeningMark(QStringView character)
{
    static const QString opening = QStringLiteral("（《「『【〈〔“‘([{");
    return character.size() == 1 && opening.contains(character.front());
}

// Digits, Latin letters, the decimal point and the multiplication sign of "2.1×1.8cm".
bool belongsToNumberOrUnit(QStringView character)
{
    if (character.size() != 1)
        return false;
    const QChar c = character.front();
    return (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.')) || c == u'×';
}

// The text's characters, a surrogate pair being one.
QList<QStringView> charactersOf(const QString& text)
{
    QList<QStringView> characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        characters.append(QStringView(text).mid(i, length));
        i += length - 1;
    }
    return characters;
}
} // namespace

namespace LineBreaking
{

bool mayBreakBetween(QStringView before, QStringView after)
{
    if (isClosingMark(after) || isOpeningMark(before))
        return false;
    // "1." before "2cm" is inside a number; "1." before "肝" ends an item's number.
    return !(belongsToNumberOrUnit(before) && belongsToNumberOrUnit(after));
}

QStringList breakLines(const QString& text, const LineLimits& limits)
{
    QStringList lines;
    QList<QStringView> line; // the characters of the line being filled
    const auto joined = [](const QList<QStringView>& characters) {
        QString result;
        for (const QStringView character : characters)
            result += character;
        return result;
    };
    for (const QStringView character : charactersOf(text)) {
        QList<QStringView> candidate = line;
        candidate.append(character);
        const int index = int(lines.size());
        if (line.isEmpty() || limits.fits(joined(candidate), index) ||
            (isClosingMark(character) && limits.keepsClosingMark(joined(candidate), index))) {
            line = std::move(candidate);
            continue;
        }
        // The last place before the new character where the line may end; none (one
        // unbreakable run fills the line): the new character starts the next line alone.
        qsizetype end = candidate.size() - 1;
        while (end > 0 && !mayBreakBetween(candidate.at(end - 1), candidate.at(end)))
            --end;
        if (end == 0)
            end = candidate.size() - 1;
        lines.append(joined(candidate.mid(0, end)));
        line = candidate.mid(end);
    }
    if (!line.isEmpty())
        lines.append(joined(line));
    return lines;
}

} // namespace LineBreaking
