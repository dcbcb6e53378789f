/*
 * Drives DateRangeBox through its step buttons, typing and focus changes, with the clock fixed at
 * 1 March 2002 09:00, and checks the dates shown in its two line edits. init builds a fresh
 * environment and box for each test, and cleanup tears them down. The expected dates follow a few
 * rules. Steps move one calendar day. An end stepped before the begin pulls the begin to 30 days
 * before the new end. A begin past the end resets to 30 days before today. An unfinished date is
 * repaired when its box loses the focus.
 */
#include "TestEnvironment.h"
#include "shell/DateRangeBox.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// The range box on its own, in a shown window so that focus moves as it does for a user.
class DateRangeBoxTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<DateRangeBox> box;

    void setRange(const char* begin, const char* end)
    {
        box->endBox()->setText(QString::fromUtf8(end));
        box->beginBox()->setText(QString::fromUtf8(begin));
    }
    void click(const char* button)
    {
        QTest::mouseClick(child<QToolButton>(box.get(), button), Qt::LeftButton);
    }
    QString begin() const { return box->beginBox()->text(); }
    QString end() const { return box->endBox()->text(); }

private slots:
    void initTestCase() { initTestApplication(); }
    void init()
    {
        // The fixed clock makes today 1 March 2002, and the reset and repair dates below are
        // counted from it.
        env = std::make_unique<TestEnvironment>(QDateTime(QDate(2002, 3, 1), QTime(9, 0)));
        box = std::make_unique<DateRangeBox>(env->clock);
        box->show();
        // Waits for activation so that setFocus and focus loss take effect in the tests.
        QVERIFY(QTest::qWaitForWindowActive(box.get()));
        box->setInitialRange(env->clock.today());
    }
    void cleanup()
    {
        // The box is destroyed before the environment whose clock it was given.
        box.reset();
        env.reset();
    }

    void stepsFollowTheCalendar_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("end of January") << QStringLiteral("CommandEup") << QStringLiteral("2002年01月31日")
                                        << QStringLiteral("2002年02月01日");
        QTest::newRow("28 February, common year")
            << QStringLiteral("CommandEup") << QStringLiteral("2002年02月28日")
            << QStringLiteral("2002年03月01日");
        QTest::newRow("28 February, leap year")
            << QStringLiteral("CommandEup") << QStringLiteral("2004年02月28日")
            << QStringLiteral("2004年02月29日");
        QTest::newRow("back from 1 March, leap year")
            << QStringLiteral("CommandEdn") << QStringLiteral("2004年03月01日")
            << QStringLiteral("2004年02月29日");
        QTest::newRow("end of year") << QStringLiteral("CommandEup") << QStringLiteral("2002年12月31日")
                                     << QStringLiteral("2003年01月01日");
        QTest::newRow("begin back over a month end")
            << QStringLiteral("CommandBDn") << QStringLiteral("2001年12月01日")
            << QStringLiteral("2001年11月30日");
    }
    void stepsFollowTheCalendar()
    {
        QFETCH(QString, button);
        QFETCH(QString, before);
        QFETCH(QString, after);
        // Buttons whose names start with CommandB step the begin box; the rest step the end box.
        QLineEdit* target = button.startsWith(QLatin1String("CommandB")) ? box->beginBox() : box->endBox();
        // A 2001 to 2005 range keeps every row's before and after dates inside the range, so only
        // the one-day step is checked.
        box->endBox()->setText(QStringLiteral("2005年01月01日"));
        box->beginBox()->setText(QStringLiteral("2001年01月01日"));
        target->setText(before);
        click(button.toLatin1().constData());
        QCOMPARE(target->text(), after);
        QVERIFY(target->hasFocus());
    }

    void endSteppedBeforeBeginMovesBegin()
    {
        setRange("2002年02月10日", "2002年02月10日"); // a one-day range is valid
        QCOMPARE(begin(), QStringLiteral("2002年02月10日"));
        click("CommandEdn");
        QCOMPARE(end(), QStringLiteral("2002年02月09日"));
        // The begin follows the end: 9 February minus 30 days is 10 January.
        QCOMPARE(begin(), QStringLiteral("2002年01月10日"));
    }

    void beginPastEndResetsToThirtyDaysBeforeToday()
    {
        // Today is 1 March 2002: the reset lands on 30 January, still after the end; the rules stop there.
        setRange("2002年01月10日", "2002年01月10日");
        // Stepping the begin to 11 January passes the end and triggers the reset.
        click("CommandBUp");
        QCOMPARE(begin(), QStringLiteral("2002年01月30日"));
        QCOMPARE(end(), QStringLiteral("2002年01月10日"));

        // Typing has the same effect.
        setRange("2001年12月01日", "2001年12月31日");
        box->beginBox()->setFocus();
        box->beginBox()->selectAll();
        QTest::keyClicks(box->beginBox(), QStringLiteral("20020105"));
        // 5 January 2002 passes the 31 December 2001 end, so the same reset applies.
        QCOMPARE(begin(), QStringLiteral("2002年01月30日"));
    }

    void incompleteBoxesAreRepairedOnFocusLoss()
    {
        setRange("2002年01月01日", "2002年02月15日");
        box->beginBox()->setFocus();
        box->beginBox()->selectAll();
        QTest::keyClicks(box->beginBox(), QStringLiteral("2002"));
        QVERIFY(!box->beginDate().isValid()); // a partly typed date stays until the box loses the focus
        box->endBox()->setFocus();
        // The repaired begin is 30 days before the 15 February end.
        QCOMPARE(begin(), QStringLiteral("2002年01月16日"));

        box->endBox()->selectAll();
        QTest::keyClicks(box->endBox(), QStringLiteral("20"));
        box->beginBox()->setFocus();
        // An unfinished end is repaired to today, 1 March 2002.
        QCOMPARE(end(), QStringLiteral("2002年03月01日"));
    }

    void stepOnAnIncompleteBoxStepsTheRepairedDate()
    {
        setRange("2002年01月01日", "2002年02月15日");
        box->endBox()->setFocus();
        box->endBox()->selectAll();
        QTest::keyClicks(box->endBox(), QStringLiteral("2002"));
        // 2002 is not a leap year, so the day before 1 March is 28 February.
        click("CommandEdn");
        QCOMPARE(end(), QStringLiteral("2002年02月28日")); // repaired to today, then one day back
    }
};

QTEST_MAIN(DateRangeBoxTest)
#include "tst_daterangebox.moc"
