/*
 * Checks TextRules' text helpers by example: reading the number at the start of a text, rounding
 * halves to even, and writing and reading back dates. Full-width digits, signs and blanks from
 * Chinese input are treated like their ASCII forms.
 */
#include "shared/TextRules.h"

#include <QTest>

class TextRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // Blanks, tabs and line feeds before or among the digits are skipped. Reading stops at the
        // first character that cannot continue the number, so "1214abc" gives 1214 and "1.2.3"
        // stops at the second point, giving 1.2.
        QTest::newRow("leading blank") << QStringLiteral(" 20") << 20.0;
        QTest::newRow("letters after") << QStringLiteral("1214abc") << 1214.0;
        QTest::newRow("leading zero") << QStringLiteral("01214") << 1214.0;
        QTest::newRow("decimal") << QStringLiteral("12.5") << 12.5;
        QTest::newRow("inner blank skipped") << QStringLiteral("1 2") << 12.0;
        QTest::newRow("tab and line feed skipped") << QStringLiteral("\t1\n3") << 13.0;
        // No digits at all, an empty text or a lone sign each give 0.
        QTest::newRow("no number") << QStringLiteral("abc") << 0.0;
        QTest::newRow("negative") << QStringLiteral("-3") << -3.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("second point stops") << QStringLiteral("1.2.3") << 1.2;
        QTest::newRow("lone sign") << QStringLiteral("-") << 0.0;
        // A Chinese input method in 全角 mode types full-width digits, signs, points and blanks.
        QTest::newRow("full-width digits") << QStringLiteral("１２３") << 123.0;
        QTest::newRow("mixed widths") << QStringLiteral("1２") << 12.0;
        QTest::newRow("full-width sign and point") << QStringLiteral("－１２．５元") << -12.5;
        QTest::newRow("full-width plus") << QStringLiteral("＋７") << 7.0;
        QTest::newRow("ideographic blank skipped") << QStringLiteral("\u3000４") << 4.0;
        // 。 ends the number after １ instead of acting as a decimal point.
        QTest::newRow("ideographic full stop is no point") << QStringLiteral("１。５") << 1.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        // QCOMPARE on doubles uses Qt's fuzzy comparison, so 12.5 and 1.2 match as computed.
        QCOMPARE(TextRules::leadingNumber(text), value);
    }

    void roundHalfEven()
    {
        // Exact halves go to the even neighbour: 20.5 to 20, 21.5 to 22, -2.5 to -2. Other values
        // round to the nearest whole number.
        QCOMPARE(TextRules::roundHalfEven(20.5), 20.0);
        QCOMPARE(TextRules::roundHalfEven(21.5), 22.0);
        QCOMPARE(TextRules::roundHalfEven(20.4), 20.0);
        QCOMPARE(TextRules::roundHalfEven(-2.5), -2.0);
    }

    void dateTexts()
    {
        const QDate date(2002, 3, 1);
        // The date box pads month and day to two digits; the report text does not.
        QCOMPARE(TextRules::dateBoxText(date), QStringLiteral("2002年03月01日"));
        QCOMPARE(TextRules::reportDateText(date), QStringLiteral("2002年3月1日"));
        QCOMPARE(TextRules::reportDateText(QDate(1899, 12, 30)), QStringLiteral("1899年12月30日"));
        QCOMPARE(TextRules::parseDateBoxText(QStringLiteral("2002年03月01日")), date);
        QCOMPARE(TextRules::parseDateBoxText(QStringLiteral("１９８０年０２月０３日")), QDate(1980, 2, 3));
        // Full-width digits are read, but a day the month does not have gives an invalid date.
        QVERIFY(!TextRules::parseDateBoxText(QStringLiteral("１９８０年０２月３０日")).isValid());
        QVERIFY(!TextRules::parseDateBoxText(QStringLiteral("2002年02月30日")).isValid());
        // A month field with a non-digit or only one digit is refused.
        QVERIFY(!TextRules::parseDateBoxText(QStringLiteral("2002年0_月01日")).isValid());
        QVERIFY(!TextRules::parseDateBoxText(QStringLiteral("2002年0月01日")).isValid());
        // Long and short forms read back, as the editor's date box and the query need.
        QCOMPARE(TextRules::parseDateText(TextRules::longDateText(date)), date);
        QCOMPARE(TextRules::parseDateText(TextRules::shortDateText(date)), date);
        QCOMPARE(TextRules::parseDateText(TextRules::dateBoxText(date)), date);
        // Month 13 is refused.
        QVERIFY(!TextRules::parseDateText(QStringLiteral("2002年13月1日")).isValid());
        QCOMPARE(TextRules::parseDateText(QStringLiteral("２００２年３月１日")), date);
    }
};

QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_textrules.moc"
