/*
 * Tests the demo data generator by filling freshly created exam databases from a DemoDataPlan. One
 * test walks the rows with a TableCursor and checks date order, even per-day counts, required
 * fields, text widths and the exam numbers starting again in a new year. The others check the span
 * demoPlanEndingOn gives for a row count, that two fills with the same plan give byte-identical
 * files, and that a failed fill neither creates a file nor changes an existing one. Each test
 * makes its own files in the shared temporary folder.
 */
#include "DemoExamData.h"
#include "ResultChecks.h"
#include "store/ExamDatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class DemoDataTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static QByteArray digest(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    QString emptyDatabase(const QString& name)
    {
        const QString path = dir.filePath(name);
        // A void lambda gives the check a function it can leave if it fails, since this helper
        // returns a QString; the path is returned either way.
        [&] { VERIFY_SUCCEEDS(createExamDatabase(path)); }();
        return path;
    }

private slots:
    void rowsLookReal()
    {
        const QString path = emptyDatabase(QStringLiteral("demo.mdb"));
        // A few days across a new year: the exam numbers start again on 1 January.
        const DemoDataPlan plan{1200, QDate(2001, 12, 29), QDate(2002, 1, 3)};
        VERIFY_SUCCEEDS(fillExamDatabase(path, plan));

        auto exam = ExamDatabase::open(path);
        VERIFY_SUCCEEDS(exam);
        TableCursor& records = (*exam)->records();
        // An empty optional becomes -1, which fails the comparison.
        QCOMPARE(records.rowCount().value_or(-1), qint64(1200));
        QDate previous = plan.firstDay;
        QMap<QDate, int> perDay;
        int nullBeds = 0;
        int longFindings = 0;
        int newYearFirstNumber = 0;
        for (auto step = records.moveFirst(); step && !records.atEnd(); step = records.moveNext()) {
            const QDate date = records.value(ExamColumns::ExamDate).toDate();
            QVERIFY(date.isValid() && date >= previous && date <= plan.lastDay);
            // Only the first 2002 row after the 2001 rows is caught here, and its exam number must
            // be 1.
            if (date.year() == 2002 && previous.year() == 2001)
                newYearFirstNumber = records.value(ExamColumns::ExamNo).toInt();
            previous = date;
            ++perDay[date];
            QVERIFY(!records.isNull(ExamColumns::Result));
            QVERIFY(!records.isNull(ExamColumns::Fee));
            nullBeds += records.isNull(ExamColumns::Bed) ? 1 : 0;
            longFindings += records.value(ExamColumns::Findings).toString().size() > 300 ? 1 : 0;
            // Every text respects its column's width, as a save through the program would.
            for (const ColumnSpec& column : records.columns()) {
                if (column.kind == ColumnKind::Text)
                    QVERIFY(records.value(column.name).toString().size() <= column.width);
            }
        }
        // Six days, evenly filled, the last rows on the last day.
        QCOMPARE(perDay.size(), 6);
        for (const int count : std::as_const(perDay))
            QCOMPARE(count, 200);
        QCOMPARE(previous, plan.lastDay);
        QCOMPARE(newYearFirstNumber, 1);
        // Beds must be empty in more than a fifth of the rows but not in all of them.
        QVERIFY(nullBeds > 240 && nullBeds < 1200);
        QVERIFY(longFindings > 0);

        QSqlQuery query((*exam)->database().connection());
        // Counts exam-number values held by more than one row; numbers starting again in the new
        // year make at least one such value.
        QVERIFY(query.exec(QStringLiteral(
            "SELECT count(*) FROM (SELECT 1 FROM echosysset GROUP BY \"B超号\" HAVING count(*) > 1)")));
        QVERIFY(query.next());
        QVERIFY(query.value(0).toInt() > 0);
    }

    void planEndingTodayAtADepartmentsPace()
    {
        const QDate today(2024, 3, 1);
        const DemoDataPlan small = demoPlanEndingOn(today, 300);
        QCOMPARE(small.lastDay, today);
        // 300 rows ending on 1 March 2024 cover three days: 28 February, 29 February (a leap year)
        // and 1 March.
        QCOMPARE(small.firstDay, QDate(2024, 2, 28));
        QCOMPARE(demoPlanEndingOn(today, 1).firstDay, today);
        // One row, or none, still gives a one-day plan ending on the given day.
        QCOMPARE(demoPlanEndingOn(today, 0).firstDay, today);
        // A million rows reach back over twenty years.
        QCOMPARE(demoPlanEndingOn(today, 1000000).firstDay.year(), 2001);
    }

    void sameSeedSameRowsAndFailureAddsNothing()
    {
        const QString a = emptyDatabase(QStringLiteral("a.mdb"));
        const QString b = emptyDatabase(QStringLiteral("b.mdb"));
        // The fourth value is the same in both fills, so both files must hash the same.
        const DemoDataPlan plan{300, QDate(2002, 6, 1), QDate(2002, 6, 9), 7};
        QVERIFY(fillExamDatabase(a, plan));
        QVERIFY(fillExamDatabase(b, plan));
        QCOMPARE(digest(a), digest(b));

        const QString missing = dir.filePath(QStringLiteral("missing.mdb"));
        const Result<> notThere = fillExamDatabase(missing, plan);
        QVERIFY(!notThere && !notThere.error().isEmpty());
        // A fill into a path that does not exist fails with a message and creates no file.
        QVERIFY(!QFile::exists(missing));

        const QByteArray before = digest(a);
        // A first day after the last day is refused, and the file's SHA-256 must be unchanged
        // afterward.
        const Result<> backwards = fillExamDatabase(a, {10, QDate(2002, 6, 9), QDate(2002, 6, 1)});
        QVERIFY(!backwards && !backwards.error().isEmpty());
        QCOMPARE(digest(a), before);
    }
};

QTEST_GUILESS_MAIN(DemoDataTest)
#include "tst_demodata.moc"
