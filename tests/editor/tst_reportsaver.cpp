/*
 * Checks ReportSaver::save against real exam databases: SQLite files in a temporary folder, and
 * databases on the PostgreSQL test server. For each case it looks at three things: the Outcome
 * returned, the messages recorded by the test environment's dialogs, and the rows the table ends
 * up with. init gives every test a fresh TestEnvironment and an empty exam database. A test fills
 * the session's exam in hand from a ReportForm, queues any answers in env->dialogs.answers, and
 * then saves. The helpers add rows or read all rows back through an ExamDatabase they open
 * themselves. Some tests run a second thread that holds the table's write lock, to see how a save
 * waits on it.
 */
#include "ExamEngines.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "editor/ExamNumbering.h"
#include "editor/ReportSaver.h"
#include "store/ExamDatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

using Answer = UserDialogs::Answer;

// Saving into real exam databases: SQLite files in a temporary folder, and databases on
// the PostgreSQL test server.
class ReportSaverTest : public QObject
{
    Q_OBJECT
private:
    // Created by init and destroyed by cleanup, so queued answers, recorded messages and the
    // session's exam state never carry from one test to the next.
    std::unique_ptr<TestEnvironment> env;
    // Path of the database under test. readOnlyDatabase and fullDisk point it at a small file
    // system so that storedRows and addRow read and write that file instead.
    QString databasePath;

    // Base form for every test. The exam number 609 is the same number addRow uses in several
    // tests, so a save of this form meets those rows as duplicates. The date texts use the 年/月/日
    // form that firstSaveIntoEmptyTable reads back as QDate(1970, 5, 1) and QDate(2002, 6, 9).
    ReportForm sampleForm() const
    {
        ReportForm form;
        form.patientName = QStringLiteral("张三");
        form.sex = QStringLiteral("男");
        form.birthDateText = QStringLiteral("1970年05月01日");
        form.examDateText = QStringLiteral("2002年6月9日");
        form.examNo = QStringLiteral("609");
        form.outpatientNo = QStringLiteral("609");
        form.inpatientNo = QStringLiteral("609");
        form.examPart = QStringLiteral("肝、胆");
        form.findings = QStringLiteral("肝：形态正常\n胆：未见异常");
        // The leading space and trailing newline are there to show that the impression is stored
        // unchanged (see firstSaveIntoEmptyTable).
        form.impression = QStringLiteral(" 1.肝胆未见异常。\n");
        return form;
    }

    // Each stored row as column -> value, rows in table order. The test's own database
    // that cannot be read ends the run.
    QList<QVariantMap> storedRows()
    {
        // qFatal rather than QVERIFY: the QTest check macros only return from void functions, and
        // this helper returns the rows.
        auto exam = ExamDatabase::open(databasePath);
        if (!exam)
            qFatal("cannot open the exam database: %s", qPrintable(exam.error()));
        TableCursor& cursor = (*exam)->records();
        QList<QVariantMap> rows;
        // step holds the result of the latest cursor move. The loop ends either on a failed move
        // or at the end of the table, and the check after the loop tells the two apart.
        Result<> step = cursor.moveFirst();
        for (; step && !cursor.atEnd(); step = cursor.moveNext()) {
            QVariantMap row;
            // Keys come from the cursor's columns, so every column appears in the map, including
            // Null ones that tests check with isNull.
            for (const ColumnSpec& column : cursor.columns())
                row.insert(column.name, cursor.value(column.name));
            rows.append(row);
        }
        if (!step)
            qFatal("cannot read the exam database: %s", qPrintable(step.error()));
        return rows;
    }

    // Appends one row with only the given columns set. Columns not listed stay Null, which tests
    // rely on, for example the 收费 check in aSavedReportOverwritesItsOwnRow.
    void addRow(const QList<std::pair<QString, QVariant>>& values)
    {
        auto exam = ExamDatabase::open(databasePath);
        VERIFY_SUCCEEDS(exam);
        TableCursor& records = (*exam)->records();
        records.addNew();
        for (const auto& [column, value] : values)
            VERIFY_SUCCEEDS(records.setValue(column, value));
        VERIFY_SUCCEEDS(records.update());
    }

    // The editor showing `form` saves the exam in hand.
    ReportSaver::Outcome save(const ReportForm& form)
    {
        // Mirrors the editor: the form goes into the session's exam in hand first. That exam keeps
        // its stored row and unsaved flag between saves within a test, so a second save sees the
        // first.
        env->session->exam().fillFromEditor(form);
        return ReportSaver::save(*env->session);
    }
    const ExamInHand& exam() const { return env->session->exam(); }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // The settings key written next is where ReportSaver finds the database. Tests that empty
        // or repoint it change only this key.
        databasePath = newExamDatabase(env->folder, QStringLiteral("exam.mdb"));
        env->settings->write(SettingsKeys::ExamDatabase, databasePath);
    }
    void cleanup() { env.reset(); }

    void noDatabaseConfigured()
    {
        // An empty path stands for "no database configured".
        env->settings->write(SettingsKeys::ExamDatabase, QString());
        QCOMPARE(save(sampleForm()), ReportSaver::Outcome::NotSaved);
        // Exactly one message is expected: the critical one asking for a database, with OK and
        // Cancel.
        QCOMPARE(env->dialogs.messages.size(), 1);
        const UserDialogs::Message& message = env->dialogs.messages.first();
        QCOMPARE(message.text, QStringLiteral("请设置用于保存的数据库"));
        QCOMPARE(message.title, QStringLiteral("Tiranvel"));
        QCOMPARE(message.icon, UserDialogs::Icon::Critical);
        QCOMPARE(message.buttons, UserDialogs::Buttons::OkCancel);
        // Still unsaved, for the next try.
        QVERIFY(exam().hasUnsavedChanges());
        QVERIFY(!exam().storedRow());
    }

    void firstSaveIntoEmptyTable()
    {
        // A real file: on a server the save stores its bytes too.
        const QString picture = env->touch(QStringLiteral("20020609100000.bmp"));
        // Only picture slot 2 is set, so only 图2 is filled and 图1, 图3 and 图4 stay Null (checked
        // below).
        env->session->exam().setPicture(2, picture);
        ReportForm form = sampleForm();
        form.referringDoctor = QStringLiteral("李医生");
        // negative = false is stored in 结果 as 阳性 (checked below).
        form.negative = false;
        QCOMPARE(save(form), ReportSaver::Outcome::Added);
        QVERIFY(env->dialogs.messages.isEmpty());

        const QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        const QVariantMap& row = rows.first();
        QCOMPARE(row.value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
        QCOMPARE(row.value(QStringLiteral("性别")).toString(), QStringLiteral("男"));
        QCOMPARE(row.value(QStringLiteral("出生日期")).toDate(), QDate(1970, 5, 1));
        QCOMPARE(row.value(QStringLiteral("就诊日期")).toDate(), QDate(2002, 6, 9));
        // The text "609" is stored as the integer 609 in each of the three number columns.
        QCOMPARE(row.value(QStringLiteral("B超号")).toInt(), 609);
        QCOMPARE(row.value(QStringLiteral("门诊号")).toInt(), 609);
        QCOMPARE(row.value(QStringLiteral("住院号")).toInt(), 609);
        QCOMPARE(row.value(QStringLiteral("送检医师")).toString(), QStringLiteral("李医生"));
        QCOMPARE(row.value(QStringLiteral("检查部位")).toString(), QStringLiteral("肝、胆"));
        QCOMPARE(row.value(QStringLiteral("图像特征")).toString(),
                 QStringLiteral("肝：形态正常\n胆：未见异常"));
        QCOMPARE(row.value(QStringLiteral("超声提示")).toString(), QStringLiteral(" 1.肝胆未见异常。\n"));
        QCOMPARE(row.value(QStringLiteral("结果")).toString(), QStringLiteral("阳性"));
        // An empty fee is stored as 0, not Null. The "empty" row of fee_data checks the same.
        QCOMPARE(row.value(QStringLiteral("收费")).toFloat(), 0.0f);
        QCOMPARE(row.value(QStringLiteral("图2")).toString(), picture);
        // Empty inputs leave their columns Null.
        for (const char* column : {"床号", "科别", "检查医师", "片号", "图1", "图3", "图4"})
            QVERIFY2(row.value(QString::fromUtf8(column)).isNull(), column);
        // The exam in hand is now that row's: saved, nothing left unsaved.
        QVERIFY(exam().storedRow());
        QVERIFY(!exam().hasUnsavedChanges());
        // storedReport reflects what was written, including the referring doctor and the result
        // text.
        QCOMPARE(exam().storedReport()->referringDoctor, QStringLiteral("李医生"));
        QCOMPARE(exam().storedReport()->result, QStringLiteral("阳性"));
    }

    void aSavedReportOverwritesItsOwnRow()
    {
        // Last year's examination of the same patient under the day's same default
        // number comes first in the table; saving this year's report again rewrites this
        // year's row without asking, and leaves last year's alone.
        addRow({{QStringLiteral("B超号"), 609},
                {QStringLiteral("姓名"), QStringLiteral("张三")},
                {QStringLiteral("就诊日期"), QDate(2001, 6, 9)}});
        env->dialogs.answers.enqueue(Answer::Yes); // this year's report: a row of its own
        QCOMPARE(save(sampleForm()), ReportSaver::Outcome::Added);
        // Remembered to prove that the second save rewrote this same row rather than adding
        // another.
        const std::optional<qint64> own = exam().storedRow();
        ReportForm form = sampleForm();
        form.fee = QStringLiteral("80");
        QCOMPARE(save(form), ReportSaver::Outcome::Overwritten); // its own row: no question
        // Still only the one question from the first save: the second save asked nothing.
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(exam().storedRow(), own);
        const QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("就诊日期")).toDate(), QDate(2001, 6, 9));
        // Last year's row is untouched: its fee is still Null.
        QVERIFY(rows[0].value(QStringLiteral("收费")).isNull());
        QCOMPARE(rows[1].value(QStringLiteral("收费")).toFloat(), 80.0f);
    }

    // A save whose commit went unanswered (the server stopped answering) leaves the row it
    // wrote as the exam's own: once the commit turns out to have happened, saving again
    // rewrites that row without a question instead of adding a second one.
    void aRowWhoseCommitWentUnconfirmedIsTheExamsOwn()
    {
        addRow({{QStringLiteral("B超号"), 609},
                {QStringLiteral("姓名"), QStringLiteral("张三")},
                {QStringLiteral("就诊日期"), QDate(2001, 6, 9)}});
        // Written on a connection of its own, this row stands for a save whose commit really
        // happened but was never confirmed to the exam in hand.
        qint64 written = 0;
        {
            auto stored = ExamDatabase::open(databasePath);
            VERIFY_SUCCEEDS(stored);
            TableCursor& records = (*stored)->records();
            records.addNew();
            VERIFY_SUCCEEDS(records.setValue(QStringLiteral("B超号"), 609));
            VERIFY_SUCCEEDS(records.setValue(QStringLiteral("姓名"), QStringLiteral("张三")));
            VERIFY_SUCCEEDS(records.update());
            // lastModified gives the id of the row just written, the same kind of value that
            // storedRow returns.
            written = records.lastModified();
        }
        // Tells the exam in hand that this row may be its own. The save then claims it and
        // rewrites it instead of asking about the two 609 rows.
        env->session->exam().markUnconfirmed(written);
        ReportForm form = sampleForm();
        form.fee = QStringLiteral("80");
        QCOMPARE(save(form), ReportSaver::Outcome::Overwritten);
        QCOMPARE(env->dialogs.messages.size(), 0);
        QCOMPARE(exam().storedRow(), std::optional<qint64>(written));
        // Once the save has claimed the row, it is no longer recorded as unconfirmed.
        QVERIFY(!exam().unconfirmedRow());
        const QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows[0].value(QStringLiteral("收费")).isNull());
        QCOMPARE(rows[1].value(QStringLiteral("收费")).toFloat(), 80.0f);
    }

    // Expected numbers are month and day without a leading zero (6/9 gives 609, 12/14 gives 1214)
    // followed by a sequence. In "after the largest", 609005 is the largest three-digit number of
    // the day, so the next is 609006. The gaps 609002–609004 are not refilled, and 609, 6090001
    // and 610002 do not count. Once 999 is taken (1214999), numbering moves to four digits and
    // gives 12140001. 121499998 is followed by 121499999, the last nine-character number.
    void nextExamNumber_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QString>("next");
        QTest::newRow("none stored") << QDate(2002, 6, 9) << QList<int>{} << QStringLiteral("609001");
        QTest::newRow("after the largest, gaps stay")
            << QDate(2002, 6, 9) << QList<int>{609001, 609005, 609, 6090001, 610002}
            << QStringLiteral("609006");
        QTest::newRow("three digits used up: four")
            << QDate(2002, 12, 14) << QList<int>{1214999} << QStringLiteral("12140001");
        QTest::newRow("nine characters at most")
            << QDate(2002, 12, 14) << QList<int>{1214999, 12149999, 121499998} << QStringLiteral("121499999");
    }
    void nextExamNumber()
    {
        QFETCH(QDate, today);
        QFETCH(QList<int>, stored);
        // Each number goes into a row of its own with only the exam number set.
        for (int number : stored)
            addRow({{ExamColumns::ExamNo, number}});
        auto exam = ExamDatabase::open(databasePath);
        VERIFY_SUCCEEDS(exam);
        // nextExamNumber is asked directly through the database, not through the saver.
        const Result<QString> next = ExamNumbering::nextExamNumber((*exam)->database(), today);
        VERIFY_SUCCEEDS(next);
        QTEST(*next, "next");
    }
    void noFreeExamNumberLeft()
    {
        // Rows that use up the three-, four- and five-digit sequences of 12/14, so no number of
        // nine characters or fewer is left and the result is a failure.
        addRow({{ExamColumns::ExamNo, 1214999}});
        addRow({{ExamColumns::ExamNo, 12149999}});
        addRow({{ExamColumns::ExamNo, 121499999}});
        auto exam = ExamDatabase::open(databasePath);
        VERIFY_SUCCEEDS(exam);
        QVERIFY(!ExamNumbering::nextExamNumber((*exam)->database(), QDate(2002, 12, 14)));
    }

    // Worked cases: "12.5" gives 12.5, "30元" keeps its leading number 30, and text with no number
    // or an empty box gives 0.
    void fee_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("stored");
        QTest::newRow("empty") << QString() << 0.0f;
        QTest::newRow("12.5") << QStringLiteral("12.5") << 12.5f;
        QTest::newRow("yuan after") << QStringLiteral("30元") << 30.0f;
        QTest::newRow("no number") << QStringLiteral("免费") << 0.0f;
    }
    void fee()
    {
        QFETCH(QString, text);
        ReportForm form = sampleForm();
        form.fee = text;
        QCOMPARE(save(form), ReportSaver::Outcome::Added);
        QVariant fee = storedRows().value(0).value(QStringLiteral("收费"));
        // In every case the fee column gets a number, never Null.
        QVERIFY(!fee.isNull());
        QTEST(fee.toFloat(), "stored");
    }

    // rewrittenRow is read only for its sign. A value of 0 or more means the first row holding
    // 1214, at table index 1, was rewritten. "01214" has a leading zero but still matches 1214.
    // Yes appends a fourth row, and Cancel leaves the three rows as they were.
    void duplicateNumber_data()
    {
        QTest::addColumn<QString>("examNo");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("rewrittenRow"); // -1: none
        QTest::newRow("No overwrites the first") << QStringLiteral("1214") << Answer::No << 3 << 0;
        QTest::newRow("leading zero matches") << QStringLiteral("01214") << Answer::No << 3 << 0;
        QTest::newRow("Yes adds a row") << QStringLiteral("1214") << Answer::Yes << 4 << -1;
        QTest::newRow("Cancel writes nothing") << QStringLiteral("1214") << Answer::Cancel << 3 << -1;
    }
    void duplicateNumber()
    {
        QFETCH(QString, examNo);
        QFETCH(Answer, answer);
        QFETCH(int, rowCount);
        QFETCH(int, rewrittenRow);
        // Table order: 77 (其他), then 1214 (第一, with a date and bed 5), then 1214 again (第二). The
        // question has to name the first 1214 row.
        addRow({{QStringLiteral("B超号"), 77}, {QStringLiteral("姓名"), QStringLiteral("其他")}});
        addRow({{QStringLiteral("B超号"), 1214},
                {QStringLiteral("姓名"), QStringLiteral("第一")},
                {QStringLiteral("就诊日期"), QDate(2002, 6, 8)},
                {QStringLiteral("床号"), 5}});
        addRow({{QStringLiteral("B超号"), 1214}, {QStringLiteral("姓名"), QStringLiteral("第二")}});
        env->dialogs.answers.enqueue(answer);

        ReportForm form = sampleForm();
        form.examNo = examNo;
        // With the bed box empty, the overwrite case shows that the stored 床号 5 is kept, while an
        // added row gets Null.
        form.bedNo.clear();
        const ReportSaver::Outcome outcome = save(form);

        QCOMPARE(env->dialogs.messages.size(), 1);
        const UserDialogs::Message& question = env->dialogs.messages.first();
        // It names the row it would overwrite: another patient's, so Yes is the default.
        QCOMPARE(question.text, QStringLiteral("表中已有B超号相同的记录（姓名：\u2068第一\u2069，就诊日期："
                                               "\u20682002年6月8日\u2069），是否作为新记录保存？"));
        QCOMPARE(question.icon, UserDialogs::Icon::Warning);
        QCOMPARE(question.buttons, UserDialogs::Buttons::YesNoCancel);
        QCOMPARE(question.defaultAnswer, Answer::Yes);

        const QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), rowCount);
        // Whatever the answer, the rows around the rewritten one are left alone.
        QCOMPARE(rows.at(0).value(QStringLiteral("姓名")).toString(), QStringLiteral("其他"));
        QCOMPARE(rows.at(2).value(QStringLiteral("姓名")).toString(), QStringLiteral("第二"));
        if (rewrittenRow >= 0) {
            QCOMPARE(outcome, ReportSaver::Outcome::Overwritten);
            const QVariantMap& row = rows.at(1);
            QCOMPARE(row.value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
            QCOMPARE(row.value(QStringLiteral("B超号")).toInt(), 1214);
            QCOMPARE(row.value(QStringLiteral("床号")).toInt(), 5); // empty bed box: stored value kept
        } else if (answer == Answer::Yes) {
            QCOMPARE(outcome, ReportSaver::Outcome::Added);
            QCOMPARE(rows.at(1).value(QStringLiteral("姓名")).toString(), QStringLiteral("第一"));
            QCOMPARE(rows.at(3).value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
            QVERIFY(rows.at(3).value(QStringLiteral("床号")).isNull());
        } else {
            QCOMPARE(outcome, ReportSaver::Outcome::Cancelled);
            QCOMPARE(rows.at(1).value(QStringLiteral("姓名")).toString(), QStringLiteral("第一"));
            // After Cancel the report is still marked unsaved, ready for another try.
            QVERIFY(exam().hasUnsavedChanges());
        }
    }

    void numberTexts()
    {
        // 1214abc is saved as 1214, and then meets itself on the next save.
        ReportForm form = sampleForm();
        form.examNo = QStringLiteral("1214abc");
        // "2.5" goes into an integer column as 2: the value is rounded half to even.
        form.bedNo = QStringLiteral("2.5");
        QCOMPARE(save(form), ReportSaver::Outcome::Added);
        QCOMPARE(storedRows().value(0).value(QStringLiteral("B超号")).toInt(), 1214);
        QCOMPARE(storedRows().value(0).value(QStringLiteral("床号")).toInt(), 2); // halves to even
        // No is queued so that, if the save asks, it overwrites rather than adds. The single row
        // left proves no second row was made.
        env->dialogs.answers.enqueue(Answer::No);
        QCOMPARE(save(form), ReportSaver::Outcome::Overwritten);
        QCOMPARE(storedRows().size(), 1);

        // Typed in 全角 mode the same numbers are the same numbers, not 0.
        form.examNo = QStringLiteral("１２１４");
        form.bedNo = QStringLiteral("３");
        // The fee includes a full-width full stop, and it still reads as 12.5.
        form.fee = QStringLiteral("１２．５");
        env->dialogs.answers.enqueue(Answer::No);
        QCOMPARE(save(form), ReportSaver::Outcome::Overwritten);
        const QVariantMap row = storedRows().value(0);
        QCOMPARE(storedRows().size(), 1);
        QCOMPARE(row.value(QStringLiteral("B超号")).toInt(), 1214);
        QCOMPARE(row.value(QStringLiteral("床号")).toInt(), 3);
        QCOMPARE(row.value(QStringLiteral("收费")).toFloat(), 12.5f);
    }

    // Another copy of the program holds the write lock while it stores the same number;
    // this save waits for it and then meets that row instead of deciding "new row" from
    // what it read before the other commit.
    void duplicateDecidedUnderTheWriteLock()
    {
        // Fulfilled by the other thread once it holds the write transaction and has written its
        // row, or has failed to. This lets the main thread start its save only while the lock is
        // held.
        std::promise<bool> locked;
        std::thread other([&] {
            auto exam = ExamDatabase::open(databasePath);
            bool ok = exam && (*exam)->database().transactionForWriting(ExamColumns::Table);
            if (ok) {
                TableCursor& records = (*exam)->records();
                records.addNew();
                ok = records.setValue(ExamColumns::ExamNo, 609) &&
                     records.setValue(ExamColumns::Name, QStringLiteral("李四")) && records.update();
            }
            // Signalled before the sleep, so the save starts during the 500 ms in which the lock
            // is still held and uncommitted.
            locked.set_value(ok);
            if (ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                (void)(*exam)->database().commit();
            }
        });
        const bool otherHoldsTheLock = locked.get_future().get();
        // Cancel is queued for the question the save should ask once it sees the other thread's
        // row (李四), so this save writes nothing.
        env->dialogs.answers.enqueue(Answer::Cancel);
        const ReportSaver::Outcome outcome = save(sampleForm());
        // Joined before any check: QVERIFY returns early, and destroying a std::thread that is
        // still joinable calls std::terminate.
        other.join();
        QVERIFY(otherHoldsTheLock);
        QCOMPARE(outcome, ReportSaver::Outcome::Cancelled);
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.first().text.contains(QStringLiteral("李四")));
        // Only the other thread's committed row is in the table.
        QCOMPARE(storedRows().size(), 1);
    }

    // The connection breaks while the save waits for another workstation's lock (the
    // server ends it, as on a restart): the save says why and nothing is half written.
    void lostConnectionDuringASave()
    {
        if (!onServer())
            QSKIP("a file has no connection to lose");
        // locked reports that the other thread holds the table's write transaction. cut releases
        // that thread so it rolls back.
        std::promise<bool> locked;
        std::promise<void> cut;
        std::thread other([&] {
            auto exam = ExamDatabase::open(databasePath);
            const bool ok = exam && (*exam)->database().transactionForWriting(ExamColumns::Table);
            locked.set_value(ok);
            cut.get_future().wait();
            if (ok)
                (void)(*exam)->database().rollback();
        });
        QVERIFY(locked.get_future().get());
        // Ends the waiting save's connection as soon as it waits for the lock.
        std::thread terminator([&] {
            // The last segment of databasePath is passed to the test server as the database name.
            const QString database = databasePath.section(QLatin1Char('/'), -1);
            // Polls every 20 ms, up to 200 times (about 4 s). The DO block ends every backend of
            // this database that is waiting on a lock, and raises an exception when it found none.
            // An empty result from run means a backend was ended, which stops the loop.
            for (int attempt = 0; attempt < 200; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const QString ended = testServer().run(
                    database,
                    QStringLiteral("DO $$BEGIN IF (SELECT count(pg_terminate_backend(pid)) FROM "
                                   "pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
                                   "current_database()) = 0 THEN RAISE EXCEPTION 'none'; END IF; END$$"));
                if (ended.isEmpty())
                    break;
            }
            // Set whether or not a backend was ended, so the lock-holding thread never waits
            // forever.
            cut.set_value();
        });
        const ReportSaver::Outcome outcome = save(sampleForm());
        terminator.join();
        other.join();
        // The broken connection turns into NotSaved with one message that starts 报告没有保存。 and names
        // 连接已断开.
        QCOMPARE(outcome, ReportSaver::Outcome::NotSaved);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        QVERIFY2(message.startsWith(QStringLiteral("报告没有保存。")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("连接已断开")), qPrintable(message));
        // Every character stays in hand for the next try, which succeeds.
        QCOMPARE(exam().form().findings, sampleForm().findings);
        QVERIFY(exam().hasUnsavedChanges());
        QCOMPARE(storedRows().size(), 0);
        // A second save on the same session, after the lock is gone, adds the row.
        QCOMPARE(save(sampleForm()), ReportSaver::Outcome::Added);
        QCOMPARE(storedRows().size(), 1);
    }

    void emptyNumberMatchesOnlyZero()
    {
        // A row with no exam number at all: its B超号 is Null.
        addRow({{QStringLiteral("姓名"), QStringLiteral("无号")}});
        ReportForm form = sampleForm();
        form.examNo.clear();
        QCOMPARE(save(form), ReportSaver::Outcome::Added);
        // An empty number box is stored as Null (checked just below).
        QVERIFY(env->dialogs.messages.isEmpty()); // a Null number is no match
        QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.at(1).value(QStringLiteral("B超号")).isNull());

        // A row numbered 0 is added. The next save of the same empty box meets it as a duplicate,
        // and the queued No rewrites it.
        addRow({{QStringLiteral("B超号"), 0}, {QStringLiteral("姓名"), QStringLiteral("零号")}});
        env->dialogs.answers.enqueue(Answer::No);
        QCOMPARE(save(form), ReportSaver::Outcome::Overwritten);
        QCOMPARE(env->dialogs.messages.size(), 1);
        rows = storedRows();
        QCOMPARE(rows.at(2).value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
        // The rewritten row, at index 2, keeps the number 0, while the name becomes 张三.
        QCOMPARE(rows.at(2).value(QStringLiteral("B超号")).toInt(), 0);
    }

    // Six rare ideographs outside the Basic Multilingual Plane are six characters of the
    // ten 姓名 holds, not twelve.
    void rareCharacterNameIsSaved()
    {
        ReportForm form = sampleForm();
        form.patientName.clear();
        // Each code point above U+FFFF takes two QChar, so patientName.size() is 12 here even
        // though the name is six characters long.
        for (char32_t c = 0x2A700; c < 0x2A700 + 6; ++c)
            form.patientName += QString::fromUcs4(&c, 1);
        QCOMPARE(save(form), ReportSaver::Outcome::Added);
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(storedRows().first().value(QStringLiteral("姓名")).toString(), form.patientName);
    }

    void refusedInputs_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named"); // what the message must name
        // Each case breaks one limit. Eleven characters exceed 姓名's ten. 51 characters is too long
        // for 检查部位. 3000000000 is above 2147483647. 1 followed by 40 zeros is above the largest
        // float, about 3.4e38. A date with a mask placeholder, 0_, is incomplete, and 02月30日 is a
        // day that does not exist.
        QTest::newRow("name too long")
            << QStringLiteral("name") << QStringLiteral("一二三四五六七八九十一") << QStringLiteral("姓名");
        QTest::newRow("part too long")
            << QStringLiteral("part") << QString(51, QChar(0x809D)) << QStringLiteral("检查部位");
        QTest::newRow("bed beyond 32 bits")
            << QStringLiteral("bed") << QStringLiteral("3000000000") << QStringLiteral("床号");
        QTest::newRow("fee beyond single")
            << QStringLiteral("fee") << QStringLiteral("1") + QString(40, u'0') << QStringLiteral("收费");
        QTest::newRow("incomplete birth date")
            << QStringLiteral("birth") << QStringLiteral("1970年0_月01日") << QStringLiteral("出生日期");
        QTest::newRow("no such day") << QStringLiteral("birth") << QStringLiteral("1970年02月30日")
                                     << QStringLiteral("出生日期");
    }
    void refusedInputs()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, named);
        // The 609 row makes the save meet a duplicate. The queued No would overwrite it, so the
        // row still reading 原来 shows that a refused input wrote nothing.
        addRow({{QStringLiteral("B超号"), 609}, {QStringLiteral("姓名"), QStringLiteral("原来")}});
        ReportForm form = sampleForm();
        if (field == QLatin1String("name"))
            form.patientName = text;
        else if (field == QLatin1String("part"))
            form.examPart = text;
        else if (field == QLatin1String("bed"))
            form.bedNo = text;
        else if (field == QLatin1String("fee"))
            form.fee = text;
        else
            form.birthDateText = text;
        env->dialogs.answers.enqueue(Answer::No); // overwrite, if asked

        QCOMPARE(save(form), ReportSaver::Outcome::NotSaved);
        // The last message is taken because a duplicate question may come before the refusal.
        const QString message = env->dialogs.messages.last().text;
        QVERIFY2(message.contains(named), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("没有保存")), qPrintable(message));
        QCOMPARE(env->dialogs.messages.last().icon, UserDialogs::Icon::Critical);
        const QList<QVariantMap> rows = storedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("姓名")).toString(), QStringLiteral("原来"));
        QVERIFY(exam().hasUnsavedChanges());
        if (field == QLatin1String("birth")) // printed without a date rather than an invented one
            QCOMPARE(exam().report().birthDate, QDate());
    }

    // A birth date box left empty (as a reopened row without a birth date shows it) is
    // an unknown birth date: the report is saved, the row's birth date null.
    void anEmptyBirthDateSavesAsUnknown_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<ReportSaver::Outcome>("outcome");
        // With No, the one row is overwritten and is also the last row. With Yes, the new row is
        // appended last. Either way rows.last() is the saved row.
        QTest::newRow("over the row that had one") << Answer::No << ReportSaver::Outcome::Overwritten;
        QTest::newRow("as a new row") << Answer::Yes << ReportSaver::Outcome::Added;
    }
    void anEmptyBirthDateSavesAsUnknown()
    {
        QFETCH(Answer, answer);
        QFETCH(ReportSaver::Outcome, outcome);
        addRow({{QStringLiteral("B超号"), 609},
                {QStringLiteral("姓名"), QStringLiteral("张三")},
                {QStringLiteral("出生日期"), QDate(1960, 1, 1)}});
        ReportForm form = sampleForm();
        // Every digit of the date mask is left blank.
        form.birthDateText = QStringLiteral("年月日"); // the masked box with nothing typed
        env->dialogs.answers.enqueue(answer);
        QCOMPARE(save(form), outcome);
        const QList<QVariantMap> rows = storedRows();
        QVERIFY(rows.last().value(QStringLiteral("出生日期")).isNull());
        QCOMPARE(rows.last().value(QStringLiteral("姓名")).toString(), QStringLiteral("张三"));
    }

    void unusableDatabaseFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("not a database") << QStringLiteral("text");
    }
    void unusableDatabaseFiles()
    {
        // These cases are about files, so they are skipped when the database is on the server.
        if (onServer())
            QSKIP("a fault of files");
        QFETCH(QString, kind);
        // Either a path where no file exists, or a file whose contents are plain text.
        const QString path =
            kind == QLatin1String("missing")
                ? env->path(QStringLiteral("gone.mdb"))
                : env->touch(QStringLiteral("notes.mdb"), "just some text, not a database at all");
        env->settings->write(SettingsKeys::ExamDatabase, path);
        QCOMPARE(save(sampleForm()), ReportSaver::Outcome::NotSaved);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        // The message names the path with native separators.
        QVERIFY2(message.contains(QDir::toNativeSeparators(path)), qPrintable(message));
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFile::exists(path)); // nothing was created in its place
    }

    void readOnlyDatabase()
    {
        if (onServer())
            QSKIP("a fault of files");
        // The argument is the size of the file system to mount. Where mounting is impossible, the
        // test is skipped rather than failed.
        SmallFileSystem disk(QStringLiteral("1m"));
        if (!disk.isMounted())
            QSKIP("cannot mount a small file system here");
        // databasePath is repointed so that storedRows afterwards reads the read-only database.
        databasePath = disk.path(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(databasePath));
        QVERIFY(disk.makeReadOnly());
        env->settings->write(SettingsKeys::ExamDatabase, databasePath);
        QCOMPARE(save(sampleForm()), ReportSaver::Outcome::NotSaved);
        const QString message = env->dialogs.messages.last().text;
        QVERIFY2(message.contains(QStringLiteral("只读")), qPrintable(message));
        // Reading still works on the read-only disk, and it shows that no row was added.
        QCOMPARE(storedRows().size(), 0);
    }

    void fullDisk()
    {
        if (onServer())
            QSKIP("a fault of files");
        SmallFileSystem disk(QStringLiteral("256k"));
        if (!disk.isMounted())
            QSKIP("cannot mount a small file system here");
        databasePath = disk.path(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(databasePath));
        env->settings->write(SettingsKeys::ExamDatabase, databasePath);
        {
            QFile filler(disk.path(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes 4096-byte blocks until a write or flush comes up short, which leaves the file
            // system full.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        ReportForm form = sampleForm();
        // 20000 characters of findings need more space than is left after the filler.
        form.findings = QString(20000, QChar(0x8098)); // more than the space left
        QCOMPARE(save(form), ReportSaver::Outcome::NotSaved);
        const QString message = env->dialogs.messages.last().text;
        QVERIFY2(message.contains(QStringLiteral("磁盘已满")), qPrintable(message));
        // The filler is removed before storedRows reads the database, and the read shows that no
        // row was added.
        QFile::remove(disk.path(QStringLiteral("filler")));
        QCOMPARE(storedRows().size(), 0);
    }
};

int main(int argc, char** argv)
{
    // The QCoreApplication exists for the whole run, before runOnBothEngines starts the tests.
    QCoreApplication app(argc, argv);
    ReportSaverTest test;
    // Both the test object and the command line are passed to runOnBothEngines, whose return value
    // becomes the exit code.
    return runOnBothEngines(argc, argv, test);
}
#include "tst_reportsaver.moc"
