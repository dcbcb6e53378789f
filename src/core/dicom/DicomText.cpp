#include "dicom/DicomText.h"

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
    QString group;
    for (int index : {1, 0, 2}) {
        if (index < groups.size() &&
            !QString(groups.at(index)).remove(QLatin1Char('^')).trimmed().isEmpty()) {
            group = groups.at(index);
            break;
        }
    }
    QStringList parts;
    for (const QString& part : group.split(QLatin1Char('^'))) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    // Family, given and middle names only: prefixes and suffixes are not part of how
    // the report names a patient.
    parts = parts.mid(0, 3);
    return parts.join(isIdeographic(group) ? QString() : QStringLiteral(" "));
}

QString personName(const QString& displayName)
{
    QString name = displayName;
    for (const QChar separator : {QLatin1Char('^'), QLatin1Char('='), QLatin1Char('\\')})
        name.replace(separator, QLatin1Char(' '));
    return limited(name.simplified(), 64);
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
