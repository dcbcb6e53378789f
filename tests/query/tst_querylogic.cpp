/*
 * Tests the query logic without any widgets. It covers the band texts from FigureTexts, the exact
 * FeeTotal, date-range checks, and ExamRecordSet and Retrieval over rows written to a fresh exam
 * database. Each test gets a new TestEnvironment and database file from init. openRecords opens
 * that file and selects a RecordSource into an ExamRecordSet, and retrieve runs Retrieval over the
 * held rows. Messages go to the environment's recording dialogs, which the tests inspect
 * afterwards. main runs the whole class through runOnBothEngines, and tests that only make sense
 * for a file or for a server skip themselves with onServer().
 */
#include "ExamEngines.h"
#include "ExamFixture.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "query/ExamRecordSet.h"
#include "query/FigureTexts.h"
#include "query/ReportReopening.h"
#include "query/Retrieval.h"
#include "shared/TextRules.h"
#include "store/ExamDatabase.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace Col = ExamColumns;
using Retrieval::Criterion;

namespace
{

// Name, visit date and sex are always set. Each of the five other values is inserted only when it
// is not null, so passing the shared null below leaves that column out of the row altogether.
ExamRow exam(const QString& name, const QDate& date, const QVariant& referrer, const QVariant& doctor,
             const QString& sex, const QVariant& department, const QVariant& result, const QVariant& fee)
{
    ExamRow row{{Col::Name, name}, {Col::ExamDate, date}, {Col::Sex, sex}};
    const std::pair<QString, QVariant> optional[] = {{Col::Referrer, referrer},
                                                     {Col::Doctor, doctor},
                                                     {Col::Department, department},
                                                     {Col::Result, result},
                                                     {Col::Fee, fee}};
    for (const auto& [column, value] : optional) {
        if (!value.isNull())
            row.insert(column, value);
    }
    return row;
}

// A default-constructed QVariant, passed to exam() for any column a row should not have.
const QVariant null;

} // namespace

// The query window's logic without its widgets: the band texts, the fee sum, the held
// rows of a real exam database file, retrieval over them and reopening one of them.
class QueryLogicTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // The fresh database file made by init for each test, so no test sees another's rows.
    QString path;
    // Owns the opened database; records is built on its connection.
    std::unique_ptr<ExamDatabase> database;
    // The grid model under test; it holds the rows selected by the last select call.
    std::unique_ptr<ExamRecordSet> records;

    // Seven rows, held for May and June 2002. The date boxes then ask for 1 to 9 June:
    // 张三 lies before, 孙八 after; 赵六's referrer only begins with 赵.
    void writeSevenRows()
    {
        // Stored order matters to several tests: storeRaw counts rows from 1 in this written
        // order, so row 1 is 张三, row 4 赵六 and row 7 周九.
        writeExamRows(
            path,
            {
                exam(u"张三"_qs, {2002, 5, 31}, u"赵"_qs, u"王"_qs, u"男"_qs, u"内科"_qs, u"阳性"_qs, 30),
                exam(u"李四"_qs, {2002, 6, 1}, u"赵"_qs, u"王"_qs, u"女"_qs, u"内科"_qs, u"阴性"_qs, 45.5),
                exam(u"王五"_qs, {2002, 6, 5}, u"孙"_qs, u"李"_qs, u"男"_qs, u"外科"_qs, u"阳性"_qs, null),
                exam(u"赵六"_qs, {2002, 6, 9}, u"赵医生"_qs, u"李"_qs, u"男"_qs, null, u"阴性"_qs, 60),
                exam(u"钱七"_qs, {2002, 6, 9}, u"赵"_qs, null, u"女"_qs, u"内科"_qs, null, 12.3),
                exam(u"孙八"_qs, {2002, 6, 10}, u"赵"_qs, u"王"_qs, u"男"_qs, u"内科"_qs, u"阳性"_qs, 80),
                exam(u"周九"_qs, {2002, 6, 3}, null, u"王"_qs, u"男"_qs, u"外科"_qs, u"阳性"_qs, 20),
            });
    }
    // The default source holds all seven rows, May and June. An empty third member means no sort
    // column, so rows keep their stored order.
    void openRecords(const RecordSource& source = {{2002, 5, 1}, {2002, 6, 30}, {}})
    {
        auto opened = ExamDatabase::open(path);
        VERIFY_SUCCEEDS(opened);
        database = std::move(*opened);
        records = std::make_unique<ExamRecordSet>(database->database());
        VERIFY_SUCCEEDS(records->select(source));
    }
    // Dates default to 1 to 9 June, the window's boxes. The request is built as from, to,
    // criterion, value, and messages go to env->dialogs, where tests read them back.
    Result<Retrieval::Outcome> retrieve(Criterion criterion = Criterion::All, const QString& value = {},
                                        const QDate& from = {2002, 6, 1}, const QDate& to = {2002, 6, 9})
    {
        return Retrieval::retrieve(*records, {from, to, criterion, value}, env->dialogs);
    }
    // Column 0 is the name column, since the header follows examTableColumns, as
    // recordSetHoldsTheRangeInItsOrder checks.
    QStringList heldNames() const
    {
        QStringList names;
        for (int row = 0; row < records->rowCount(); ++row)
            names.append(records->index(row, 0).data().toString());
        return names;
    }

private slots:
    // A new environment and a new empty database per test; the rows are written by each test
    // itself.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        path = newExamDatabase(env->folder, QStringLiteral("exam.mdb"));
    }
    // records is dropped first because it was built on database's connection and must not outlive
    // it.
    void cleanup()
    {
        records.reset();
        database.reset();
    }

    // The cases show the band format: a leading blank for non-negative values or a minus sign, no
    // zero before the point, no exponent, and rounding to 15 significant digits, e.g.
    // 123456789.0123456789 becomes 123456789.012346.
    void bandNumberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << u" 12"_qs;
        QTest::newRow("below one") << 0.5 << u" .5"_qs;
        QTest::newRow("a third of 100") << 100.0 / 3 << u" 33.3333333333333"_qs;
        QTest::newRow("zero") << 0.0 << u" 0"_qs;
        QTest::newRow("negative") << -3.25 << u"-3.25"_qs;
        QTest::newRow("negative below one") << -0.25 << u"-.25"_qs;
        QTest::newRow("small, no exponent") << 0.00001 << u" .00001"_qs;
        QTest::newRow("large, no exponent") << 1e16 << u" 10000000000000000"_qs;
        QTest::newRow("rounded at 15 digits") << 123456789.0123456789 << u" 123456789.012346"_qs;
        QTest::newRow("carry into a new digit") << 9.9999999999999999 << u" 10"_qs;
    }
    void bandNumberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FigureTexts::bandNumberText(value), text);
    }

    // A rate is cut, not rounded: 2 of 3 is 66.666…% and shows 66.66. When nothing is found the
    // text is 无记录 instead of a division by zero. 40000 of 80000 checks counts wider than 16 bits.
    void positiveRate_data()
    {
        QTest::addColumn<qint64>("positives");
        QTest::addColumn<qint64>("found");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << u"33.33%"_qs;
        QTest::newRow("2 of 3 cut, not rounded") << qint64(2) << qint64(3) << u"66.66%"_qs;
        QTest::newRow("1 of 8") << qint64(1) << qint64(8) << u"12.5%"_qs;
        QTest::newRow("1 of 1") << qint64(1) << qint64(1) << u"100%"_qs;
        QTest::newRow("0 of 4") << qint64(0) << qint64(4) << u"0%"_qs;
        QTest::newRow("1 of 101") << qint64(1) << qint64(101) << u".9900%"_qs;
        QTest::newRow("none found") << qint64(0) << qint64(0) << u"无记录"_qs;
        QTest::newRow("beyond 16 bits") << qint64(40000) << qint64(80000) << u"50%"_qs;
    }
    void positiveRate()
    {
        QFETCH(qint64, positives);
        QFETCH(qint64, found);
        QFETCH(QString, text);
        QCOMPARE(FigureTexts::positiveRateText(positives, found), text);
    }

    // A new total shows " 0". 0.5f plus -0.45f shows .05 even though -0.45f has no exact float
    // value, because fees are summed exactly and rounded once.
    void feeTotal()
    {
        QCOMPARE(FeeTotal().text(), u" 0"_qs);
        FeeTotal cents;
        cents.add(0.5f);
        cents.add(-0.45f);
        QCOMPARE(cents.text(), u" .05"_qs);
        FeeTotal refund;
        refund.add(-5.5f);
        QCOMPARE(refund.text(), u"-5.5"_qs);

        // Fees are added exactly and the sum rounded once: eight of 0.125 are 1, not
        // eight times 0.13; three are .375, shown as .38.
        FeeTotal eighths;
        eighths.add(0.125f, 8);
        QCOMPARE(eighths.text(), u" 1"_qs);
        FeeTotal threeEighths;
        for (int i = 0; i < 3; ++i)
            threeEighths.add(0.125f);
        QCOMPARE(threeEighths.text(), u" .38"_qs);

        // A million fees of 30.01 yuan: exact to the fen, where a single-precision sum
        // is off by thousands of yuan.
        FeeTotal many;
        // A plain float accumulator as the contrast. Past 2^24 a float's spacing is 2, so each
        // added 30.01 is rounded off and the drift grows beyond 1000.
        float single = 0;
        for (int i = 0; i < 1000000; ++i) {
            many.add(30.01f);
            single += 30.01f;
        }
        // 1,000,000 × 30.01 = 30,010,000 exactly, shown with the band's leading blank.
        QCOMPARE(many.text(), u" 30010000"_qs);
        QVERIFY(std::fabs(single - 30010000.0f) > 1000);

        // Nonsense sums beyond the exact range go on without wrapping round.
        FeeTotal huge;
        // Each fee is far beyond 2^53. The sum must still show as 1.8e17 written out in full, with
        // no exponent and no sign flip.
        huge.add(9e16f);
        huge.add(9e16f);
        QCOMPARE(huge.text(), u" 180000000000000000"_qs);
    }

    // Unlike band texts these have no leading blank and keep the zero before the point. A float
    // shows about seven significant digits: 123456789.0f holds 123456792 and shows as 123456800.
    void singleText_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 30.0f << u"30"_qs;
        QTest::newRow("half") << 45.5f << u"45.5"_qs;
        QTest::newRow("cents") << 30.01f << u"30.01"_qs;
        QTest::newRow("below one") << 0.5f << u"0.5"_qs;
        QTest::newRow("negative below one") << -0.5f << u"-0.5"_qs;
        QTest::newRow("zero") << 0.0f << u"0"_qs;
        QTest::newRow("large") << 123456789.0f << u"123456800"_qs;
    }
    void singleText()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(FigureTexts::singleText(value), text);
    }

    // Both end days count. A range whose from lies after its to holds nothing rather than being
    // swapped, and the last case shows whole dates are compared, not the month alone.
    void dateInRange_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("inside");
        const QDate june1(2002, 6, 1);
        const QDate june9(2002, 6, 9);
        QTest::newRow("begin day") << june1 << june1 << june9 << true;
        QTest::newRow("end day") << june9 << june1 << june9 << true;
        QTest::newRow("day before") << QDate(2002, 5, 31) << june1 << june9 << false;
        QTest::newRow("day after") << QDate(2002, 6, 10) << june1 << june9 << false;
        QTest::newRow("one-day range") << june1 << june1 << june1 << true;
        QTest::newRow("from after to") << QDate(2002, 6, 5) << june9 << june1 << false;
        QTest::newRow("year before, later month") << QDate(2001, 12, 31) << june1 << june9 << false;
    }
    void dateInRange()
    {
        QFETCH(QDate, date);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, inside);
        QCOMPARE(Retrieval::isDateInRange(date, from, to), inside);
    }

    void retrievalCounts_data()
    {
        QTest::addColumn<Criterion>("criterion");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("figures");
        // Held: all seven rows; inside 1..9 June: 李四 王五 赵六 钱七 周九. A null fee
        // (王五) counts, and as a positive, but adds nothing; a null column never matches.
        QTest::newRow("all") << Criterion::All << QString() << QStringList{u" 5"_qs, u"40%"_qs, u" 137.8"_qs};
        // Only 李四 and 钱七 carry exactly 赵 inside the range, since 赵六's 赵医生 is no match. Results 阴性
        // and null give 0%, and fees 45.5 + 12.3 = 57.8.
        QTest::newRow("referrer, exact not prefix")
            << Criterion::ReferringDoctor << u"赵"_qs << QStringList{u" 2"_qs, u"0%"_qs, u" 57.8"_qs};
        // 李四 and 周九 (钱七's doctor is null); only 周九 is positive, 1 of 2 = 50%; fees 45.5 + 20 =
        // 65.5.
        QTest::newRow("examining doctor")
            << Criterion::ExamDoctor << u"王"_qs << QStringList{u" 2"_qs, u"50%"_qs, u" 65.5"_qs};
        // 王五, 赵六 and 周九; two positives of three is cut to 66.66%; fees 0 + 60 + 20 = 80.
        QTest::newRow("sex") << Criterion::Sex << u"男"_qs << QStringList{u" 3"_qs, u"66.66%"_qs, u" 80"_qs};
        // 李四 and 钱七; 赵六's null department never matches and 王五 and 周九 are 外科.
        QTest::newRow("department") << Criterion::Department << u"内科"_qs
                                    << QStringList{u" 2"_qs, u"0%"_qs, u" 57.8"_qs};
        QTest::newRow("nothing found")
            << Criterion::ReferringDoctor << u"无名"_qs << QStringList{u" 0"_qs, u"无记录"_qs, u" 0"_qs};
    }
    // All seven rows are held, so total is 7 in every case. It carries no leading blank, unlike
    // found.
    void retrievalCounts()
    {
        QFETCH(Criterion, criterion);
        QFETCH(QString, value);
        QFETCH(QStringList, figures);
        writeSevenRows();
        openRecords();
        // Retrieving twice over the same record set must give the same figures, so a retrieval may
        // not change the held rows or carry counts over into the next.
        for (int again = 0; again < 2; ++again) {
            const Result<Retrieval::Outcome> outcome = retrieve(criterion, value);
            VERIFY_SUCCEEDS(outcome);
            QCOMPARE(outcome->total, u"7"_qs);
            QVERIFY(outcome->figures);
            QCOMPARE(
                (QStringList{outcome->figures->found, outcome->figures->rate, outcome->figures->feeTotal}),
                figures);
        }
        // Well-formed rows produce no message at all.
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    // Each row whose visit date is no date is told, matching the criterion or not.
    void invalidVisitDatesAreToldOncePerRowAndSkipped_data()
    {
        QTest::addColumn<Criterion>("criterion");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("figures");
        // With 李四 and 周九 skipped, the range keeps 王五, 赵六 and 钱七: 3 found, only 王五 positive,
        // 33.33%. Fees: 王五 null, 赵六's 六十 no number, 钱七 12.3.
        QTest::newRow("all") << Criterion::All << QString()
                             << QStringList{u" 3"_qs, u"33.33%"_qs, u" 12.3"_qs};
        QTest::newRow("a criterion neither matches")
            << Criterion::Department << u"外科"_qs << QStringList{u" 1"_qs, u"100%"_qs, u" 0"_qs};
    }
    void invalidVisitDatesAreToldOncePerRowAndSkipped()
    {
        QFETCH(Criterion, criterion);
        QFETCH(QString, value);
        QFETCH(QStringList, figures);
        // These texts cannot be stored in a server's date column, so only the file engine runs
        // this test.
        if (onServer())
            QSKIP("a server's date column holds dates only");
        writeSevenRows();
        storeRaw(path, 2, Col::ExamDate, u"2002-06-00"_qs); // 李四, 内科
        storeRaw(path, 7, Col::ExamDate, u"2002-06-0x"_qs); // 周九, 外科
        storeRaw(path, 4, Col::Fee, u"六十"_qs);            // 赵六: no number, adds nothing
        openRecords();
        const Result<Retrieval::Outcome> outcome = retrieve(criterion, value);
        QVERIFY(outcome && outcome->figures);
        // One message per skipped row, two in all.
        QCOMPARE(env->dialogs.messageTexts(), QStringList(2, u"所选记录就诊日期格式不正确,将被忽略!"_qs));
        QCOMPARE(env->dialogs.messages.first().title, u"Tiranvel"_qs);
        // The total still counts all seven held rows; only the counting skips the undated ones.
        QCOMPARE(outcome->total, u"7"_qs);
        QCOMPARE((QStringList{outcome->figures->found, outcome->figures->rate, outcome->figures->feeTotal}),
                 figures);
    }

    // A visit date stored with a time of day (by another program) belongs to its day: on
    // the last day of the range too it is held, shown as that day and counted.
    void visitDateWithATimeOfDayOnTheEndDay()
    {
        // A time of day can only be stored raw in a file's date column.
        if (onServer())
            QSKIP("a server's date column holds dates only");
        writeSevenRows();
        storeRaw(path, 4, Col::ExamDate, u"2002-06-09 08:30:00"_qs); // 赵六
        storeRaw(path, 5, Col::ExamDate, u"2002-06-09T17:05"_qs);    // 钱七
        // The select ends on 9 June, the day both stored times fall on.
        openRecords({{2002, 6, 1}, {2002, 6, 9}, {}});
        // 李四, 王五, 赵六, 钱七 and 周九 are held; 张三 and 孙八 lie outside.
        QCOMPARE(records->rowCount(), 5);
        QVERIFY(heldNames().contains(u"赵六"_qs) && heldNames().contains(u"钱七"_qs));
        const Result<Retrieval::Outcome> outcome = retrieve();
        QVERIFY(outcome && outcome->figures);
        QVERIFY(env->dialogs.messages.isEmpty());
        // The same figures as the untouched rows give for 1 to 9 June.
        QCOMPARE((QStringList{outcome->figures->found, outcome->figures->rate, outcome->figures->feeTotal}),
                 (QStringList{u" 5"_qs, u"40%"_qs, u" 137.8"_qs}));
    }

    void invalidDateRangeStopsAtTheFirstDatedRow()
    {
        if (onServer())
            QSKIP("a server's date column holds dates only");
        // 张三 is first in stored order and now has an impossible date, so it is told before any
        // dated row is reached.
        writeSevenRows();
        storeRaw(path, 1, Col::ExamDate, u"2002-05-32"_qs); // 张三, first in stored order
        openRecords();
        // An invalid from date. Rows with valid dates can't be checked against it, so the search
        // stops at 李四, the first of them.
        const Result<Retrieval::Outcome> outcome = retrieve(Criterion::All, {}, QDate(), {2002, 6, 9});
        QVERIFY(outcome);
        QCOMPARE(outcome->total, u"7"_qs);
        // No figures come back when the search stops, yet the held total is still reported.
        QVERIFY(!outcome->figures);
        const QString stop =
            u"搜索时间范围的日期格式不正确,将停止搜索！"_qs + QChar(13) + QChar(13) + u"请重新设定！"_qs;
        QCOMPARE(env->dialogs.messageTexts(),
                 (QStringList{u"所选记录就诊日期格式不正确,将被忽略!"_qs, stop}));
        QCOMPARE(env->dialogs.messages.last().buttons, UserDialogs::Buttons::Ok);
    }

    // Selecting January 2003 holds no row. The outcome says so through heldNothing, with no
    // figures and no message.
    void nothingHeldChangesNothing()
    {
        writeSevenRows();
        openRecords({{2003, 1, 1}, {2003, 1, 31}, {}});
        const Result<Retrieval::Outcome> outcome = retrieve();
        QVERIFY(outcome && outcome->heldNothing && !outcome->figures);
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    // The record set keeps the rows of its last select. A row written afterwards only counts once
    // select runs again with the same source.
    void rowsWrittenAfterSelectingAreNotHeld()
    {
        writeSevenRows();
        openRecords();
        writeExamRows(path, {exam(u"新人"_qs, {2002, 6, 2}, u"赵"_qs, u"王"_qs, u"男"_qs, u"内科"_qs,
                                  u"阳性"_qs, 100)});
        const Result<Retrieval::Outcome> outcome = retrieve();
        QVERIFY(outcome && outcome->figures);
        QCOMPARE(outcome->total, u"7"_qs);
        QCOMPARE(outcome->figures->found, u" 5"_qs);
        QCOMPARE(records->rowCount(), 7);
        // Selecting again holds it.
        QVERIFY(records->select(records->source()));
        // 新人 is dated 2 June, inside 1 to 9 June, so found grows from 5 to 6.
        QCOMPARE(retrieve()->figures->found, u" 6"_qs);
    }

    // 检索 counts exactly the rows the grid holds, with the values the grid shows, against
    // a sum of its own over the grid's cells: rows another workstation moved into the
    // held range (or out of it) since the select, and fee texts that are no number.
    void retrievalCountsTheGridsRows_data()
    {
        // True moves 张三 into the retrieval's range and 李四 out, after the select.
        QTest::addColumn<bool>("moveRows");
        QTest::addColumn<QVariant>("storedFee"); // stored over 赵六's fee
        QTest::newRow("moved by another workstation") << true << QVariant();
        QTest::newRow("fee text with letters after the number") << false << QVariant(u"12.5abc"_qs);
        QTest::newRow("eighths of a yuan") << false << QVariant(0.125);
    }
    // Expected figures are computed from the grid's displayed cells instead of fixed numbers. The
    // check therefore holds for each case: moved rows, a fee text with trailing letters, or
    // eighths.
    void retrievalCountsTheGridsRows()
    {
        QFETCH(bool, moveRows);
        QFETCH(QVariant, storedFee);
        // A text fee can only be stored in a file; the eighths case still runs on a server.
        if (storedFee.typeId() == QMetaType::QString && onServer())
            QSKIP("a server's fee column holds numbers only");
        writeSevenRows();
        if (!storedFee.isNull()) {
            // Eight more rows on 2 June with this fee, besides 赵六's.
            for (int i = 0; i < 8; ++i)
                writeExamRows(path, {exam(u"吴十"_qs, {2002, 6, 2}, u"钱"_qs, u"王"_qs, u"女"_qs, u"内科"_qs,
                                          u"阴性"_qs, 1)});
            // Rows 8 to 15 are the eight 吴十 rows just written after the seven.
            for (int row = 8; row <= 15; ++row)
                storeRaw(path, row, Col::Fee, storedFee);
            storeRaw(path, 4, Col::Fee, storedFee);
        }
        // The retrieval below runs from 1 May, so it is the held rows, not its dates, that keep 张三
        // out unless the grid shows the moved date.
        openRecords({{2002, 6, 1}, {2002, 6, 30}, {}}); // all but 张三 (31 May)
        if (moveRows) {
            storeRaw(path, 1, Col::ExamDate, QDate(2002, 6, 2));  // 张三 comes into the range
            storeRaw(path, 2, Col::ExamDate, QDate(2002, 5, 20)); // 李四 leaves it
        }
        const QDate from(2002, 5, 1);
        const QDate to(2002, 6, 9);
        const Result<Retrieval::Outcome> outcome = retrieve(Criterion::All, {}, from, to);
        VERIFY_SUCCEEDS(outcome);
        QVERIFY(outcome->figures);

        // The same figures from the grid's own cells.
        const auto columnOf = [this](const QString& name) {
            for (int column = 0; column < records->columnCount(); ++column)
                if (records->headerData(column, Qt::Horizontal).toString() == name)
                    return column;
            return -1;
        };
        qint64 found = 0;
        qint64 positives = 0;
        double fees = 0;
        for (int row = 0; row < records->rowCount(); ++row) {
            const QString date = records->index(row, columnOf(Col::ExamDate)).data().toString();
            // The grid shows dates as text such as 2002/6/1, so they are parsed back with the
            // program's own rule.
            const QDate visit = TextRules::parseDateText(date);
            if (visit < from || visit > to)
                continue;
            ++found;
            // The comparison adds 1 for each 阳性 row and 0 otherwise.
            positives += records->index(row, columnOf(Col::Result)).data().toString() == u"阳性"_qs;
            fees += records->index(row, columnOf(Col::Fee)).data().toString().toDouble();
        }
        QCOMPARE(outcome->total, QString::number(records->rowCount()));
        QCOMPARE(outcome->figures->found, FigureTexts::bandNumberText(double(found)));
        QCOMPARE(outcome->figures->rate, FigureTexts::positiveRateText(positives, found));
        // The double sum is rounded to the fen once, as FeeTotal does. Nine fees of 0.125 thus add
        // 1.125 before that rounding.
        QCOMPARE(outcome->figures->feeTotal, FigureTexts::bandNumberText(std::round(fees * 100) / 100));
    }

    void feeSumOfManyRowsIsExact()
    {
        writeExamRows(path, {});
        {
            SqlDatabase db;
            VERIFY_SUCCEEDS(db.open(path));
            // The recursive query inserts 100,000 rows on 9 June in one statement. Every third i
            // is positive, giving 33,333 of 100,000, which is cut to 33.33%.
            QVERIFY(
                db.exec(uR"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
                               INSERT INTO echosysset ("就诊日期", "结果", "收费")
                               SELECT '2002-06-09', CASE WHEN i % 3 = 0 THEN '阳性' ELSE '阴性' END, 30.01
                               FROM n)"_qs));
        }
        openRecords();
        const Result<Retrieval::Outcome> outcome = retrieve();
        QVERIFY(outcome && outcome->figures);
        QCOMPARE(outcome->total, u"100000"_qs);
        QCOMPARE(outcome->figures->found, u" 100000"_qs);
        QCOMPARE(outcome->figures->rate, u"33.33%"_qs);
        // 100,000 × 30.01 = 3,001,000 exactly.
        QCOMPARE(outcome->figures->feeTotal, u" 3001000"_qs);
    }

    void recordSetHoldsTheRangeInItsOrder()
    {
        writeSevenRows();
        openRecords();
        // Columns and their headers follow examTableColumns one to one.
        QCOMPARE(records->columnCount(), int(examTableColumns().size()));
        for (int column = 0; column < records->columnCount(); ++column)
            QCOMPARE(records->headerData(column, Qt::Horizontal).toString(),
                     examTableColumns().at(column).name);
        QCOMPARE(heldNames(), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs, u"赵六"_qs, u"钱七"_qs,
                                           u"孙八"_qs, u"周九"_qs}));
        // Visit date is the fourth column and fee the last, in examTableColumns' order.
        const int visitColumn = 3;
        const int feeColumn = records->columnCount() - 1;
        // Dates show as year/month/day without zero padding, and a null fee as empty text.
        QCOMPARE(records->index(1, visitColumn).data().toString(), u"2002/6/1"_qs);
        QCOMPARE(records->index(1, feeColumn).data().toString(), u"45.5"_qs);
        QCOMPARE(records->index(2, feeColumn).data().toString(), QString());

        // Date order keeps stored order among rows of one day; both ends of the range are held.
        QVERIFY(records->select({{2002, 6, 1}, {2002, 6, 9}, Col::ExamDate}));
        // 1 June 李四, 3 June 周九, 5 June 王五; 赵六 and 钱七 share 9 June and keep their stored order.
        QCOMPARE(heldNames(), (QStringList{u"李四"_qs, u"周九"_qs, u"王五"_qs, u"赵六"_qs, u"钱七"_qs}));
        QVERIFY(records->select({{2002, 5, 1}, {2002, 6, 30}, Col::Name}));
        // std::sort orders QString by UTF-16 code units; the name sort must agree with that.
        QStringList sorted = heldNames();
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(heldNames(), sorted);

        // A column the table does not have is refused; the rows held stay.
        const Result<> refused =
            records->select({{2002, 5, 1}, {2002, 6, 30}, u"姓名; DROP TABLE echosysset"_qs});
        QVERIFY(!refused);
        QCOMPARE(heldNames(), sorted);
    }

    // The grid reads its rows as it shows them. After a server restart it reads them
    // through a new connection by itself; while the server is away its cells stay empty
    // and the window is told once.
    void gridRowsAfterTheServerWentAway()
    {
        if (!onServer())
            QSKIP("a file has no server to lose");
        writeSevenRows();
        openRecords();
        QSignalSpy unreadable(records.get(), &ExamRecordSet::rowsUnreadable);
        QVERIFY(testServer().stop().isEmpty());
        for (int row = 0; row < records->rowCount(); ++row)
            QVERIFY(!records->index(row, 0).data().isValid());
        QVERIFY(unreadable.wait(1000));
        QCOMPARE(unreadable.size(), 1);
        QVERIFY2(unreadable.first().first().toString().contains(u"数据库服务器"_qs),
                 qPrintable(unreadable.first().first().toString()));

        // The server comes back and the rows are selected again. After a restart the names are
        // read once more with no second signal.
        QVERIFY(testServer().start().isEmpty());
        VERIFY_SUCCEEDS(records->select({{2002, 5, 1}, {2002, 6, 30}, {}}));
        QVERIFY(testServer().restart().isEmpty());
        QCOMPARE(heldNames(), (QStringList{u"张三"_qs, u"李四"_qs, u"王五"_qs, u"赵六"_qs, u"钱七"_qs,
                                           u"孙八"_qs, u"周九"_qs}));
        QCOMPARE(unreadable.size(), 1);
    }

    void findIsExactAndTakesTheFirstInGridOrder()
    {
        writeSevenRows();
        // Row 8 is 张三丰 on 2 June and row 9 a second 张三 on 2 May, both inside the default May–June
        // range.
        writeExamRows(path, {exam(u"张三丰"_qs, {2002, 6, 2}, null, null, u"男"_qs, null, null, null),
                             exam(u"张三"_qs, {2002, 5, 2}, null, null, u"男"_qs, null, null, null)});
        openRecords();
        // findFirst matches whole names only and gives the grid row or -1. A prefix or a trailing
        // blank finds nothing.
        QCOMPARE(records->findFirst(Col::Name, u"张三"_qs).value(), 0);
        QCOMPARE(records->findFirst(Col::Name, u"张三丰"_qs).value(), 7);
        QCOMPARE(records->findFirst(Col::Name, u"张"_qs).value(), -1);
        QCOMPARE(records->findFirst(Col::Name, u"张三 "_qs).value(), -1);
        // In date order the later row named 张三 (2 May) comes first.
        QVERIFY(records->select({{2002, 5, 1}, {2002, 6, 30}, Col::ExamDate}));
        QCOMPARE(records->findFirst(Col::Name, u"张三"_qs).value(), 0);
        // The first row in date order is the ninth written row, which bookmark reports as 9.
        QCOMPARE(records->bookmark(0), qint64(9));
    }

    void deleteRemovesTheRowFromFileAndGrid()
    {
        writeSevenRows();
        openRecords();
        // Deleting row 2 (王五) must remove it from the model with exactly one rowsRemoved signal.
        QSignalSpy removed(records.get(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(records->deleteRow(2));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(heldNames(),
                 (QStringList{u"张三"_qs, u"李四"_qs, u"赵六"_qs, u"钱七"_qs, u"孙八"_qs, u"周九"_qs}));
        // The file itself holds six rows, and a fresh retrieval totals six.
        QCOMPARE(database->records().rowCount().value_or(-1), qint64(6));
        QCOMPARE(retrieve()->total, u"6"_qs);

        // A refused write keeps the row, in the file and in the grid.
        VERIFY_SUCCEEDS(database->database().exec(refuseWritesStatement()));
        const Result<> refused = records->deleteRow(0);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(u"只读"_qs), qPrintable(refused.error()));
        QCOMPARE(records->rowCount(), 6);
        QCOMPARE(database->records().rowCount().value_or(-1), qint64(6));
        // Index 6 is past the last of the six rows and is refused.
        QVERIFY(!records->deleteRow(6));
    }

    void reopeningCopiesEveryColumn()
    {
        // The first row fills every column, the second only the name.
        writeExamRows(path, {{{Col::Name, u"张三"_qs},
                              {Col::Sex, u"男"_qs},
                              {Col::BirthDate, QDate(1970, 5, 1)},
                              {Col::ExamDate, QDate(2002, 6, 9)},
                              {Col::Bed, 12},
                              {Col::Outpatient, 609},
                              {Col::ExamNo, 1214},
                              {Col::Inpatient, 20001},
                              {Col::Department, u"内科"_qs},
                              {Col::Result, u"阴性"_qs},
                              {Col::Doctor, u"王"_qs},
                              {Col::Referrer, u"赵"_qs},
                              {Col::Part, u"肝、胆"_qs},
                              {Col::Findings, u"肝：正常\n胆：正常"_qs},
                              {Col::Impression, u" 1.肝胆未见异常。\n"_qs},
                              {Col::Image1, u"/p/1.bmp"_qs},
                              {Col::Image4, u"/p/4.bmp"_qs},
                              {Col::Fee, 45.5}},
                             {{Col::Name, u"李四"_qs}}});
        auto exam = ExamDatabase::open(path);
        VERIFY_SUCCEEDS(exam);
        TableCursor& cursor = (*exam)->records();
        VERIFY_SUCCEEDS(cursor.moveFirst());
        // storedExam reads the cursor's current row into a report form and the four picture paths.
        const StoredExam first = ReportReopening::storedExam(cursor);
        const ReportForm& form = first.form;
        QCOMPARE(form.patientName, u"张三"_qs);
        // Dates come back as 年月日 text with two-digit month and day.
        QCOMPARE(form.birthDateText, u"1970年05月01日"_qs);
        QCOMPARE(form.examDateText, u"2002年06月09日"_qs);
        // Numeric columns come back as their plain text.
        QCOMPARE((QStringList{form.bedNo, form.outpatientNo, form.examNo, form.inpatientNo}),
                 (QStringList{u"12"_qs, u"609"_qs, u"1214"_qs, u"20001"_qs}));
        QCOMPARE((QStringList{form.department, form.examDoctor, form.referringDoctor, form.examPart}),
                 (QStringList{u"内科"_qs, u"王"_qs, u"赵"_qs, u"肝、胆"_qs}));
        QCOMPARE(form.findings, u"肝：正常\n胆：正常"_qs);
        QCOMPARE(form.impression, u" 1.肝胆未见异常。\n"_qs);
        QCOMPARE(form.fee, u"45.5"_qs);
        // The stored result 阴性 sets the form's negative flag.
        QVERIFY(form.negative);
        // Pictures 2 and 3 were never stored and stay empty.
        QCOMPARE(first.pictures, (ExamPictures{u"/p/1.bmp"_qs, QString(), QString(), u"/p/4.bmp"_qs}));
        // The read row is identified by the cursor's bookmark.
        QCOMPARE(first.row, cursor.bookmark());

        // A row of nulls: empty fields, never an earlier report's values.
        VERIFY_SUCCEEDS(cursor.moveNext());
        QVERIFY(!cursor.atEnd());
        const StoredExam second = ReportReopening::storedExam(cursor);
        QCOMPARE(second.form.patientName, u"李四"_qs);
        for (const QString& field :
             {second.form.sex, second.form.birthDateText, second.form.examDateText, second.form.bedNo,
              second.form.outpatientNo, second.form.examNo, second.form.inpatientNo, second.form.department,
              second.form.examDoctor, second.form.referringDoctor, second.form.examPart, second.form.findings,
              second.form.impression, second.form.fee, second.pictures[0], second.pictures[3]})
            QVERIFY2(field.isEmpty(), qPrintable(field));
        QVERIFY(!second.form.negative);
    }

    // Only the exact text 阴性 reads back as negative. Empty, null or 阴性 with a trailing blank all
    // become 阳性 once recordOf turns the form back into a record.
    void reopenedResult_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("result");
        QTest::newRow("negative") << QVariant(u"阴性"_qs) << u"阴性"_qs;
        QTest::newRow("positive") << QVariant(u"阳性"_qs) << u"阳性"_qs;
        QTest::newRow("empty") << QVariant(QString(u""_qs)) << u"阳性"_qs;
        QTest::newRow("null") << QVariant() << u"阳性"_qs;
        QTest::newRow("negative with a blank") << QVariant(u"阴性 "_qs) << u"阳性"_qs;
    }
    void reopenedResult()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, result);
        writeExamRows(path, {{{Col::Name, u"张三"_qs}}});
        storeRaw(path, 1, Col::Result, stored);
        auto exam = ExamDatabase::open(path);
        VERIFY_SUCCEEDS(exam);
        VERIFY_SUCCEEDS((*exam)->records().moveFirst());
        QCOMPARE(ReportEntry::recordOf(ReportReopening::storedExam((*exam)->records()).form).result, result);
    }
};

// A QCoreApplication is enough since no widget is created. runOnBothEngines runs the whole class
// once per storage engine.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QueryLogicTest test;
    return runOnBothEngines(argc, argv, test);
}
#include "tst_querylogic.moc"
