#pragma once

#include <QDate>
#include <QString>

// Number and date rules shared by every window: one function per rule.
namespace TextRules
{

// The text with full-width digits, signs, points and blanks (as a Chinese input method
// types them in 全角 mode) in their plain forms: Unicode compatibility folding (NFKC).
QString compatibilityFolded(const QString& text);

// The number that the beginning of a text spells, the point as decimal separator, read
// after compatibility folding. Blanks, tabs and line feeds are skipped wherever they
// stand; reading stops at the first character that cannot continue the number; no
// number gives 0.
double leadingNumber(const QString& text);

// The characters of a text as a doctor counts them: a character outside the Basic
// Multilingual Plane (rare CJK ideographs) is one, though it takes two UTF-16 units.
qsizetype characterCount(const QString& text);

// Rounds to the nearest whole number, halves to the even one (20.5 -> 20, 21.5 -> 22).
double roundHalfEven(double value);

// "yyyy年mm月dd日", the form the masked date boxes hold.
QString dateBoxText(const QDate& date);
// Reads a date box text; an invalid QDate when it is incomplete or no calendar date.
QDate parseDateBoxText(const QString& text);

// "yyyy年m月d日", the form the printed report uses.
QString reportDateText(const QDate& date);

// The system's long and short date forms (Simplified Chinese conventions).
QString longDateText(const QDate& date);
QString shortDateText(const QDate& date);
// Reads a text in any of the date forms above (full-width digits too); invalid when it
// is none of them.
QDate parseDateText(const QString& text);

} // namespace TextRules
