#include "dicom/DicomText.h"

#include <QRegularExpression>
#include <QStringList>

namespace DicomText
{

namespace
{

bool isIdeographic(const QString& text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

QString displayName(const QString& personName)
{
    const QStringList groups = personName.split(QLatin1Char('='));
    // Ideographic, then alphabetic, then phonetic: the report is written in Chinese.
    QStringList components;
    for (int index : {1, 0, 2}) {
        if (index >= groups.size())
            continue;
        // Family, given and middle name keep their places (an empty middle name must not
        // let the prefix move up); prefix and suffix are not how the report names anyone.
        components = groups.at(index).split(QLatin1Char('^')).mid(0, 3);
        for (QString& component : components)
            component = component.trimmed();
        components.removeAll(QString());
        if (!components.isEmpty())
            break;
    }
    const QString joined = components.join(QString());
    return components.join(isIdeographic(joined) ? QString() : QStringLiteral(" "));
}

QString personName(const QString& displayName)
{
    QString name = displayName;
    for (const QChar separator : {QLatin1Char('^'), QLatin1Char('='), QLatin1Char('\\')})
        name.replace(separator, QLatin1Char(' '));
    name = limited(withoutControls(name).simplified(), 63);
    if (name.isEmpty())
        return {};
    // The trailing separator says "family name, given name unknown": a value of one
    // component only is the old form of a name that validators warn about.
    name += QLatin1Char('^');
    return isIdeographic(name) ? QLatin1Char('=') + name : name;
}

QString withoutControls(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0x1b) {
            // An escape sequence: intermediate characters, then one final character.
            while (i + 1 < text.size() && text.at(i + 1).unicode() >= 0x20 &&
                   text.at(i + 1).unicode() <= 0x2f)
                ++i;
            if (i + 1 < text.size() && text.at(i + 1).unicode() >= 0x30 && text.at(i + 1).unicode() <= 0x7e)
                ++i;
            continue;
        }
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;
        clean.append(text.at(i));
    }
    return clean;
}

QString laterality(const QString& examPart)
{
    static const QRegularExpression separators(QStringLiteral("[、，,；;/\\s+和及]+"));
    const QStringList parts = examPart.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QChar side = parts.first().at(0);
    if (side != QChar(u'左') && side != QChar(u'右'))
        return {};
    for (const QString& part : parts) {
        if (part.at(0) != side)
            return {};
    }
    return side == QChar(u'左') ? QStringLiteral("L") : QStringLiteral("R");
}

QString reportSex(const QString& dicomSex)
{
    const QString code = dicomSex.trimmed().toUpper();
    if (code == QLatin1String("M"))
        return QStringLiteral("男");
    if (code == QLatin1String("F"))
        return QStringLiteral("女");
    return {};
}

QString dicomSex(const QString& reportSex)
{
    const QString sex = reportSex.trimmed();
    if (sex.isEmpty())
        return {};
    if (sex == QStringLiteral("男"))
        return QStringLiteral("M");
    if (sex == QStringLiteral("女"))
        return QStringLiteral("F");
    return QStringLiteral("O");
}

QDate date(const QString& value)
{
    QString digits = value.trimmed();
    digits.remove(QLatin1Char('.'));
    if (digits.size() != 8)
        return {};
    return QDate::fromString(digits, QStringLiteral("yyyyMMdd"));
}

QString dateValue(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QTime time(const QString& value)
{
    const QString text = value.trimmed().section(QLatin1Char('.'), 0, 0).remove(QLatin1Char(':'));
    switch (text.size()) {
    case 2:
        return QTime::fromString(text, QStringLiteral("HH"));
    case 4:
        return QTime::fromString(text, QStringLiteral("HHmm"));
    case 6:
        return QTime::fromString(text, QStringLiteral("HHmmss"));
    default:
        return {};
    }
}

QString timeValue(const QTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("HHmmss")) : QString();
}

QString limited(const QString& text, int characters)
{
    // Counted in code points, so a character outside the BMP is never cut in half.
    const QList<uint> codePoints = text.toUcs4();
    if (codePoints.size() <= characters)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), characters);
}

} // namespace DicomText
