#pragma once

#include <QString>

// The texts of the query window's statistics band.
namespace FigureTexts
{

// A number as the band shows it: a blank before zero and positive numbers, a minus sign
// before negative ones, then the decimal digits rounded to at most 15 significant digits,
// trailing zeros dropped and no zero before the point: 12 -> " 12", 0.5 -> " .5",
// 100/3 -> " 33.3333333333333". Always plain decimal, never an exponent form.
QString bandNumberText(double value);

// A single-precision number (a fee) as plain decimal text of up to 7 significant digits:
// 45.5 -> "45.5", 30 -> "30", 0.5 -> "0.5".
QString singleText(float value);

// The row count of `总记录数`: plain digits, no leading blank.
QString rowCountText(qint64 rows);

// The positive rate of `阳性率`: positives / found * 100, cut (not rounded) to the first
// five characters of its band text without the blank, then "%": 1 of 3 -> "33.33%",
// 1 of 101 -> ".9900%". "无记录" when nothing was found.
QString positiveRateText(qint64 positives, qint64 found);

} // namespace FigureTexts

// The sum of the fees of the rows found. Each fee counts as the decimal number it shows
// (its seven significant digits: 30.01, not the binary 30.0100002); they are added
// exactly and the sum is rounded to the fen once, so 8 x 0.125 is 1 however many rows
// there are.
class FeeTotal final
{
public:
    void add(float fee, qint64 times = 1);
    // The band text of the sum in yuan, rounded to the fen: " 1234.5", " .5", " 0".
    QString text() const;

private:
    // Hundred-millionths of a yuan.
    qint64 m_units = 0;
    // A sum beyond that range (some 10^10 yuan, only from nonsense input) goes on in
    // double precision rather than wrapping round.
    bool m_beyondUnits = false;
    double m_yuan = 0;
};
