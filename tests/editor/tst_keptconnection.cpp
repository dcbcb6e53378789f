/*
 * Checks that saving through ReportSaver keeps one open exam database connection in
 * session.keptExamDatabase while the ExamDatabase setting names a server database, moves to a new
 * database when the setting changes, keeps none for a file, and reconnects after the test server
 * restarts. Each test creates its databases on the shared test server or in the temporary folder,
 * then writes the setting. It saves reports that differ only in their number, then reopens every
 * database to read the numbers back. Neither test may show the doctor a message.
 */
#include "FixedClock.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "ScriptedDialogs.h"
#include "editor/ReportSaver.h"
#include "shared/Session.h"
#include "store/ExamDatabase.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

// 保存 into a server keeps its connection from one save to the next; the connection
// follows the exam database setting and outlives a server restart.
class KeptConnectionTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Every field but the exam number is fixed, so the stored numbers tell the rows apart and each
    // save is expected to add a row.
    static ReportForm report(const QString& examNo)
    {
        ReportForm form;
        form.patientName = QStringLiteral("张三");
        form.birthDateText = QStringLiteral("1970年05月01日");
        form.examDateText = QStringLiteral("2002年6月9日");
        form.examNo = examNo;
        return form;
    }

    // 保存 of the report with this number.
    static ReportSaver::Outcome save(Session& session, const QString& examNo)
    {
        // The report goes into the exam in hand first, as the editor does, because
        // ReportSaver::save reads what it stores from the session.
        session.exam().fillFromEditor(report(examNo));
        return ReportSaver::save(session);
    }

    static QStringList examNumbersIn(const QString& location)
    {
        // A failed open returns its error text as the only item, so the failure shows up in the
        // caller's QCOMPARE instead of as an empty list.
        auto exam = ExamDatabase::open(location);
        if (!exam)
            return {exam.error()};
        QStringList numbers;
        TableCursor& rows = (*exam)->records();
        // The loop ends on the first failed move as well as at the end of the table, and returns
        // the numbers in table order.
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext())
            numbers.append(rows.value(ExamColumns::ExamNo).toString());
        return numbers;
    }

private slots:
    void connectionIsKeptAndFollowsTheSetting()
    {
        const QString first = testServer().newDatabase();
        const QString second = testServer().newDatabase();
        const QString file = dir.filePath(QStringLiteral("exam.mdb"));
        for (const QString& location : {first, second, file})
            VERIFY_SUCCEEDS(createExamDatabase(location));
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        ScriptedDialogs dialogs;
        FixedClock clock;
        Session session(settings, dialogs, clock);

        VERIFY_SUCCEEDS(settings.write(SettingsKeys::ExamDatabase, first));
        QCOMPARE(save(session, QStringLiteral("1")), ReportSaver::Outcome::Added);
        // The raw pointer is kept only to compare identity: the same object after the next save
        // means no new connection was made.
        const ExamDatabase* kept = session.keptExamDatabase.get();
        QVERIFY(kept);
        QCOMPARE(save(session, QStringLiteral("2")), ReportSaver::Outcome::Added);
        QCOMPARE(session.keptExamDatabase.get(), kept);

        // Another server database chosen in the settings: the next save goes there.
        VERIFY_SUCCEEDS(settings.write(SettingsKeys::ExamDatabase, second));
        QCOMPARE(save(session, QStringLiteral("3")), ReportSaver::Outcome::Added);
        // A file is opened for each save and nothing stays open.
        VERIFY_SUCCEEDS(settings.write(SettingsKeys::ExamDatabase, file));
        QCOMPARE(save(session, QStringLiteral("4")), ReportSaver::Outcome::Added);
        // With a file database nothing stays open, so the session holds no connection.
        QVERIFY(!session.keptExamDatabase);

        QCOMPARE(examNumbersIn(first), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(examNumbersIn(second), QStringList{QStringLiteral("3")});
        QCOMPARE(examNumbersIn(file), QStringList{QStringLiteral("4")});
        QCOMPARE(dialogs.messageTexts(), QStringList());
    }

    // The server restarted between two saves: the kept connection is gone, the save
    // connects anew without a word to the doctor.
    void saveAfterAServerRestart()
    {
        const QString location = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(location));
        SettingsStore settings(dir.filePath(QStringLiteral("restart.json")));
        VERIFY_SUCCEEDS(settings.write(SettingsKeys::ExamDatabase, location));
        ScriptedDialogs dialogs;
        FixedClock clock;
        Session session(settings, dialogs, clock);

        QCOMPARE(save(session, QStringLiteral("1")), ReportSaver::Outcome::Added);
        // restart() returns an empty error text when the server came back.
        QCOMPARE(testServer().restart(), QString());
        QCOMPARE(save(session, QStringLiteral("2")), ReportSaver::Outcome::Added);
        QCOMPARE(dialogs.messageTexts(), QStringList());
        QCOMPARE(examNumbersIn(location), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    KeptConnectionTest test;
    // The application object exists before the test object and runWithTestServer receive the
    // arguments.
    return runWithTestServer(argc, argv, test);
}

#include "tst_keptconnection.moc"
