/*
 * Implements the shared number and date rules. Each reader folds full-width input with NFKC first,
 * then reads it with a character loop or a fixed pattern.
 */
#include "TextRules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace TextRules
{

namespace
{
// Only these four blanks are skipped inside a number; an ideographic space has already been folded
// to a plain space by NFKC.
bool isSkipped(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
} // namespace

QString compatibilityFolded(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC);
}

qsizetype characterCount(const QString& text)
{
    // Each surrogate pair holds exactly one low surrogate, so subtracting their count counts the
    // pair once: "a𪚥" is 3 units and 2 characters.
    return text.size() -
           std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

double leadingNumber(const QString& text)
{
    QString spelled;
    bool seenDigit = false;
    bool seenPoint = false;
    for (const QChar c : compatibilityFolded(text)) {
        if (isSkipped(c))
            continue;
        if (c.isDigit() && c.unicode() < 128) {
            spelled += c;
            seenDigit = true;
        } else if (c == u'.' && !seenPoint) {
            spelled += c;
            seenPoint = true;
        } else if ((c == u'-' || c == u'+') && spelled.isEmpty()) {
            spelled += c;
        } else {
            break;
        }
    }
    // A text spelling only a sign or a point, such as "-" or ".", has no digit and gives 0.
    if (!seenDigit)
        return 0;
    return spelled.toDouble();
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // the default rounding mode rounds halves to even
}

QString dateBoxText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QDate parseDateBoxText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})年(\\d{2})月(\\d{2})日$"));
    // Full-width digits (typed in 全角 mode) read as their plain forms, as in numbers.
    const auto match = form.match(compatibilityFolded(text));
    if (!match.hasMatch())
        return {};
    // Numbers that form no calendar day (month 13, day 32) give an invalid QDate, as the header
    // promises.
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

QString reportDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年M月d日"));
}

QString longDateText(const QDate& date)
{
    // The long form is the same text as the printed report's date.
    return reportDateText(date);
}

QString shortDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/M/d"));
}

QDate parseDateText(const QString& text)
{
    // Year, month and day separated by 年/月, slashes or dashes in any mix, with optional 日 and
    // blanks around each part; month and day take one or two digits.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})\\s*(?:年|/|-)\\s*(\\d{1,2})\\s*(?:月|/|-)\\s*(\\d{1,2})\\s*日?\\s*$"));
    const auto match = form.match(compatibilityFolded(text));
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

} // namespace TextRules
