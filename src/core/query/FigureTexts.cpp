#include "query/FigureTexts.h"

#include <cmath>
#include <optional>

namespace
{

constexpr int SignificantDigits = 15;
constexpr int SinglePrecisionDigits = 7;

// A decimal number as its significant digits d1 d2 d3 ... (no leading zero) and the
// count of digits before the point: 0.d1d2d3... x 10^pointAt.
struct Decimal {
    bool negative = false;
    QString digits;
    int pointAt = 0;
};

// Rounds half up to `significant` digits; a carry out of the first digit moves the point.
void roundDigits(Decimal& number, int significant)
{
    if (number.digits.size() <= significant)
        return;
    const bool up = number.digits.at(significant) >= u'5';
    number.digits.truncate(significant);
    if (!up)
        return;
    for (int i = significant - 1; i >= 0; --i) {
        if (number.digits.at(i) != u'9') {
            number.digits[i] = QChar(number.digits.at(i).unicode() + 1);
            return;
        }
        number.digits[i] = u'0';
    }
    number.digits.prepend(u'1');
    number.digits.chop(1);
    ++number.pointAt;
}

QString layOut(Decimal number)
{
    while (number.digits.endsWith(u'0'))
        number.digits.chop(1);
    if (number.digits.isEmpty())
        return QStringLiteral(" 0");
    QString text = number.negative ? QStringLiteral("-") : QStringLiteral(" ");
    const int length = int(number.digits.size());
    if (number.pointAt <= 0)
        text += QLatin1Char('.') + QString(-number.pointAt, u'0') + number.digits;
    else if (number.pointAt >= length)
        text += number.digits + QString(number.pointAt - length, u'0');
    else
        text += number.digits.left(number.pointAt) + QLatin1Char('.') + number.digits.mid(number.pointAt);
    return text;
}

Decimal decimalOf(double value, int significant)
{
    Decimal number;
    if (value == 0 || !std::isfinite(value))
        return number;
    // "d.dddddde+XX": printf rounds the exact binary value to the significant digits.
    const QString scientific = QString::number(std::fabs(value), 'e', significant - 1);
    const qsizetype e = scientific.indexOf(u'e');
    number.negative = value < 0;
    number.digits = scientific.left(e).remove(u'.');
    number.pointAt = scientific.mid(e + 1).toInt() + 1;
    return number;
}

} // namespace

namespace FigureTexts
{

QString bandNumberText(double value)
{
    return layOut(decimalOf(value, SignificantDigits));
}

QString singleText(float value)
{
    QString text = layOut(decimalOf(value, SinglePrecisionDigits));
    if (text.startsWith(u' '))
        text.remove(0, 1);
    if (text.startsWith(u'.') || text.startsWith(QStringLiteral("-.")))
        text.insert(text.indexOf(u'.'), u'0');
    return text;
}

QString rowCountText(qint64 rows)
{
    return QString::number(rows);
}

QString positiveRateText(qint64 positives, qint64 found)
{
    if (found == 0)
        return QStringLiteral("无记录");
    const double rate = double(positives) / double(found) * 100;
    return bandNumberText(rate).mid(1, 5) + QLatin1Char('%');
}

} // namespace FigureTexts

namespace
{
constexpr int FeeUnitDigits = 8; // decimals kept of each fee
constexpr qint64 UnitsPerFen = 1000000;

// The fee's decimal digits as a whole number of hundred-millionths of a yuan; nothing
// when that does not fit.
std::optional<qint64> feeUnits(float fee)
{
    const Decimal number = decimalOf(fee, SinglePrecisionDigits);
    if (number.digits.isEmpty())
        return qint64(0);
    const int shift = number.pointAt - int(number.digits.size()) + FeeUnitDigits;
    if (shift < 0 || shift > 18 - int(number.digits.size()))
        return shift < 0 ? std::optional<qint64>(std::llround(double(fee) * 1e8)) : std::nullopt;
    qint64 units = number.digits.toLongLong();
    for (int i = 0; i < shift; ++i)
        units *= 10;
    return number.negative ? -units : units;
}
} // namespace

void FeeTotal::add(float fee, qint64 times)
{
    if (!m_beyondUnits) {
        const std::optional<qint64> units = feeUnits(fee);
        qint64 product = 0;
        qint64 sum = 0;
        if (units && !__builtin_mul_overflow(*units, times, &product) &&
            !__builtin_add_overflow(m_units, product, &sum)) {
            m_units = sum;
            return;
        }
        m_beyondUnits = true;
        m_yuan = double(m_units) / 1e8;
    }
    m_yuan += QString::number(double(fee), 'g', SinglePrecisionDigits).toDouble() * double(times);
}

QString FeeTotal::text() const
{
    if (m_beyondUnits)
        return FigureTexts::bandNumberText(m_yuan);
    // Rounded to the fen, halves away from zero, once.
    qint64 fen = m_units / UnitsPerFen;
    if (const qint64 rest = m_units % UnitsPerFen; 2 * std::abs(rest) >= UnitsPerFen)
        fen += rest < 0 ? -1 : 1;
    Decimal number;
    number.negative = fen < 0;
    // The magnitude as digits; qint64's lowest value has no positive twin, so go unsigned.
    const quint64 magnitude = fen < 0 ? quint64(0) - quint64(fen) : quint64(fen);
    number.digits = QString::number(magnitude);
    number.pointAt = int(number.digits.size()) - 2;
    roundDigits(number, SignificantDigits);
    return layOut(number);
}
