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

// The sum of the fees of the rows found, kept in whole fen, so it is exact however many
// rows there are (adding in single precision loses fen beyond about 100 000 yuan).
class FeeTotal final
{
public:
    // Adds a whole number of fen.
    void addFen(double fen);
    // The band text of the sum in yuan: " 1234.5", " .5", " 0".
    QString text() const;

private:
    qint64 m_fen = 0;
    // A sum beyond the range of whole fen (some 10^16 yuan, only from nonsense input)
    // goes on in double precision rather than wrapping round.
    bool m_beyondFen = false;
    double m_yuan = 0;
};
