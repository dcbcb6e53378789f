#include "ExamEngines.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "dicom/ScheduledPatient.h"
#include "editor/ReportSaver.h"
#include "query/ExamRecordSet.h"
#include "query/ReportReopening.h"
#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/StudyTable.h"

#include <QSqlQuery>
#include <QTest>
#include <QUrl>

using Answer = UserDialogs::Answer;
using Outcome = ReportSaver::Outcome;

// The DICOM identity stored beside each exam row: made by a save, kept by the row through
// later saves and reopening, never given to another row or patient. On files and on the
// server.
class StudyIdentityTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TestEnvironment> env;
    QString databasePath;

    static ReportForm form(const QString& name, const QString& examNo)
    {
        ReportForm form;
        form.patientName = name;
        form.sex = QStringLiteral("女");
        form.examDateText = QStringLiteral("2002年6月9日");
        form.examNo = examNo;
        form.findings = QStringLiteral("肝：形态正常");
        return form;
    }

    Outcome save(const ReportForm& form)
    {
        env->session->exam().fillFromEditor(form);
        return ReportSaver::save(*env->session);
    }
    ExamInHand& exam() { return env->session->exam(); }

    std::unique_ptr<ExamDatabase> openDatabase()
    {
        auto opened = ExamDatabase::open(databasePath);
        if (!opened)
            qFatal("cannot open the exam database: %s", qPrintable(opened.error()));
        return std::move(*opened);
    }

    // The identity the row shows when it is reopened.
    std::optional<DicomStudy> storedIdentity(qint64 row)
    {
        auto database = openDatabase();
        if (!database->records().setBookmark(row))
            return std::nullopt;
        const Result<std::optional<DicomStudy>> study =
            StudyTable::read(database->database(), database->records());
        return study ? *study : std::nullopt;
    }

    // The rows the identity table holds, by their exam row.
    QList<qint64> identityRows()
    {
        auto database = openDatabase();
        QSqlQuery query(database->database().connection());
        QList<qint64> rows;
        if (!query.exec(QStringLiteral("SELECT examrow FROM echostudy ORDER BY examrow")))
            return {-1};
        while (query.next())
            rows.append(query.value(0).toLongLong());
        return rows;
    }

    // 打开 in the query window: the row with its identity becomes the exam in hand.
    void reopen(qint64 row)
    {
        auto database = openDatabase();
        VERIFY_SUCCEEDS(database->records().setBookmark(row));
        StoredExam stored = ReportReopening::storedExam(database->records());
        const Result<std::optional<DicomStudy>> study =
            StudyTable::read(database->database(), database->records());
        VERIFY_SUCCEEDS(study);
        stored.study = study->value_or(DicomStudy{});
        exam().reopen(stored);
    }

    void runSql(const QString& statement)
    {
        auto database = openDatabase();
        VERIFY_SUCCEEDS(database->database().exec(statement));
    }

private slots:
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        databasePath = newExamDatabase(env->folder, QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ExamDatabase, databasePath));
    }
    void cleanup() { env.reset(); }

    void identityStaysWithItsRow()
    {
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::UidRoot, QStringLiteral("1.2.156.7")));
        // Real files: on a server the save stores their bytes too.
        const QString a = env->touch(QStringLiteral("a.bmp"));
        const QString c = env->touch(QStringLiteral("c.bmp"));
        const QString d = env->touch(QStringLiteral("d.bmp"));
        exam().setPicture(1, a);
        exam().setPicture(3, c);
        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        QVERIFY(env->dialogs.messages.isEmpty());
        const DicomStudy made = exam().dicomStudy();
        QCOMPARE(made.examRow, *exam().storedRow());
        QVERIFY2(made.studyInstanceUid.startsWith(QStringLiteral("1.2.156.7.")),
                 qPrintable(made.studyInstanceUid));
        QCOMPARE(made.pictureInstanceUids.size(), 2);
        QCOMPARE(made.patientName, QStringLiteral("张三"));
        QCOMPARE(made.examNo, QStringLiteral("609"));
        QCOMPARE(made.examDate, QDate(2002, 6, 9));
        QCOMPARE(storedIdentity(made.examRow), std::optional(made));

        // Another exam in hand meanwhile; reopened, the row brings its identity back, and a
        // save over its own row without a change keeps every identifier.
        exam().startNew(ReportForm{});
        QVERIFY(exam().dicomStudy().studyInstanceUid.isEmpty());
        reopen(made.examRow);
        QCOMPARE(exam().dicomStudy(), made);
        QCOMPARE(save(exam().form()), Outcome::Overwritten); // its own row: no question
        QCOMPARE(exam().dicomStudy(), made);

        // A changed report and a new picture: the same study, series and kept picture; the
        // report and the new picture are new objects.
        ReportForm changed = exam().form();
        changed.impression = QStringLiteral("肝胆未见异常");
        exam().setPicture(3, d);
        QCOMPARE(save(changed), Outcome::Overwritten);
        const DicomStudy resaved = exam().dicomStudy();
        QCOMPARE(resaved.studyInstanceUid, made.studyInstanceUid);
        QCOMPARE(resaved.imageSeriesUid, made.imageSeriesUid);
        QCOMPARE(resaved.reportSeriesUid, made.reportSeriesUid);
        QCOMPARE(resaved.pictureInstanceUids.value(a), made.pictureInstanceUids.value(a));
        QVERIFY(!resaved.pictureInstanceUids.value(d).isEmpty());
        QVERIFY(!resaved.pictureInstanceUids.contains(c));
        QVERIFY(resaved.reportInstanceUid != made.reportInstanceUid);
        QCOMPARE(resaved.reportInstances, 2);
        QCOMPARE(storedIdentity(made.examRow), std::optional(resaved));
        QCOMPARE(identityRows(), QList<qint64>{made.examRow});
    }

    void worklistIdentityIsStoredForItsPatientOnly()
    {
        ScheduledPatient scheduled;
        scheduled.patientName = QStringLiteral("赵丽");
        scheduled.personName = QStringLiteral("赵^丽");
        scheduled.patientId = QStringLiteral("P1002");
        scheduled.accessionNumber = QStringLiteral("ACC1002");
        scheduled.studyInstanceUid = QStringLiteral("1.2.826.0.1.3680043.2.1125.1002");
        exam().setDicomStudy(DicomStudy::fromWorklist(scheduled));
        QCOMPARE(save(form(QStringLiteral("赵丽"), QStringLiteral("609"))), Outcome::Added);
        const std::optional<DicomStudy> stored = storedIdentity(*exam().storedRow());
        QVERIFY(stored);
        QCOMPARE(stored->studyInstanceUid, scheduled.studyInstanceUid);
        QCOMPARE(stored->accessionNumber, scheduled.accessionNumber);
        QCOMPARE(stored->patientId, scheduled.patientId);
        QCOMPARE(stored->personName, scheduled.personName);

        // The worklist's patient typed over with another before the first save: the other
        // patient gets a study of their own, without the worklist's identifiers.
        exam().startNew(ReportForm{});
        exam().setDicomStudy(DicomStudy::fromWorklist(scheduled));
        QCOMPARE(save(form(QStringLiteral("吴九"), QStringLiteral("610"))), Outcome::Added);
        const DicomStudy other = exam().dicomStudy();
        QVERIFY(other.studyInstanceUid != scheduled.studyInstanceUid);
        QVERIFY(other.accessionNumber.isEmpty() && other.patientId.isEmpty() && other.personName.isEmpty());
    }

    // A save into another row, or of another patient, never takes the identity in hand
    // along; an overwrite of another row replaces that row's identity.
    void anotherRowOrPatientGetsItsOwnIdentity()
    {
        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        const DicomStudy first = exam().dicomStudy();

        env->dialogs.answers.enqueue(Answer::Yes); // typed over, saved as a new row
        QCOMPARE(save(form(QStringLiteral("李四"), QStringLiteral("609"))), Outcome::Added);
        const DicomStudy second = exam().dicomStudy();
        QVERIFY(second.examRow != first.examRow);
        QVERIFY(second.studyInstanceUid != first.studyInstanceUid);
        QCOMPARE(storedIdentity(first.examRow), std::optional(first));

        // A new exam saved over 张三's row (否): the row's identity is the new exam's.
        exam().startNew(ReportForm{});
        env->dialogs.answers.enqueue(Answer::No);
        QCOMPARE(save(form(QStringLiteral("王五"), QStringLiteral("609"))), Outcome::Overwritten);
        const DicomStudy third = exam().dicomStudy();
        QCOMPARE(third.examRow, first.examRow);
        QCOMPARE(third.patientName, QStringLiteral("王五"));
        QVERIFY(third.studyInstanceUid != first.studyInstanceUid &&
                third.studyInstanceUid != second.studyInstanceUid);
        QCOMPARE(storedIdentity(first.examRow), std::optional(third));

        // Its own row typed over with another patient (否): a new study for that row too.
        env->dialogs.answers.enqueue(Answer::No);
        QCOMPARE(save(form(QStringLiteral("赵六"), QStringLiteral("609"))), Outcome::Overwritten);
        QVERIFY(exam().dicomStudy().studyInstanceUid != third.studyInstanceUid);
        QCOMPARE(exam().dicomStudy().examRow, first.examRow);

        // A reopened row saved as a new row under another number: the old row keeps its
        // identity, the new row gets its own.
        reopen(second.examRow);
        QCOMPARE(save(form(QStringLiteral("李四"), QStringLiteral("611"))), Outcome::Added);
        QVERIFY(exam().dicomStudy().examRow != second.examRow);
        QVERIFY(exam().dicomStudy().studyInstanceUid != second.studyInstanceUid);
        QCOMPARE(storedIdentity(second.examRow), std::optional(second));
        QCOMPARE(identityRows().size(), 3);
    }

    void reusedRowDoesNotTakeTheOldIdentity()
    {
        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        const DicomStudy old = exam().dicomStudy();
        // Deleted by hand, not through the query window, and its number given to a row
        // written by another program.
        runSql(QStringLiteral("DELETE FROM echosysset WHERE rowid = %1").arg(old.examRow));
        runSql(QStringLiteral("INSERT INTO echosysset (rowid, %1, %2) %3 VALUES (%4, '李四', 700)")
                   .arg(quoteIdentifier(ExamColumns::Name), quoteIdentifier(ExamColumns::ExamNo),
                        onServer() ? QStringLiteral("OVERRIDING SYSTEM VALUE") : QString())
                   .arg(old.examRow));
        QCOMPARE(identityRows(), QList<qint64>{old.examRow});
        QCOMPARE(storedIdentity(old.examRow), std::nullopt);

        reopen(old.examRow);
        QCOMPARE(exam().form().patientName, QStringLiteral("李四"));
        QVERIFY(exam().dicomStudy().studyInstanceUid.isEmpty());
        QCOMPARE(save(exam().form()), Outcome::Overwritten);
        QCOMPARE(exam().dicomStudy().examRow, old.examRow);
        QCOMPARE(exam().dicomStudy().patientName, QStringLiteral("李四"));
        QVERIFY(exam().dicomStudy().studyInstanceUid != old.studyInstanceUid);
        QCOMPARE(storedIdentity(old.examRow), std::optional(exam().dicomStudy()));
    }

    void deletingARowDeletesItsIdentity()
    {
        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        const qint64 first = *exam().storedRow();
        exam().startNew(ReportForm{});
        QCOMPARE(save(form(QStringLiteral("李四"), QStringLiteral("610"))), Outcome::Added);
        const qint64 second = *exam().storedRow();

        auto database = openDatabase();
        ExamRecordSet records(database->database());
        VERIFY_SUCCEEDS(records.select({QDate(2002, 6, 1), QDate(2002, 6, 30), {}}));
        QCOMPARE(records.bookmark(0), first);
        VERIFY_SUCCEEDS(records.deleteRow(0));
        QCOMPARE(identityRows(), QList<qint64>{second});
    }

    // A database made before the identity table: accepted by the checks, readable, and
    // given the table by the first save.
    void databaseWithoutTheTable()
    {
        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        const qint64 row = *exam().storedRow();
        runSql(QStringLiteral("DROP TABLE echostudy"));

        const Result<DatabaseCheck::Report> checked = DatabaseCheck::check(databasePath);
        VERIFY_SUCCEEDS(checked);
        QCOMPARE(checked->condition, DatabaseCheck::Condition::Sound);
        reopen(row);
        QVERIFY(exam().dicomStudy().studyInstanceUid.isEmpty());

        QCOMPARE(save(exam().form()), Outcome::Overwritten);
        QVERIFY(env->dialogs.messages.isEmpty()); // its own row: no question
        QVERIFY(!exam().dicomStudy().studyInstanceUid.isEmpty());
        QCOMPARE(storedIdentity(row), std::optional(exam().dicomStudy()));
        const Result<DatabaseCheck::Report> again = DatabaseCheck::check(databasePath);
        VERIFY_SUCCEEDS(again);
        QCOMPARE(again->condition, DatabaseCheck::Condition::Sound);
    }

    // A server role that may not create tables still saves the report, and is told that
    // sending needs the table.
    void serverRoleThatCannotMakeTheTable()
    {
        if (!onServer())
            QSKIP("a server's permission (a file always gets the table: databaseWithoutTheTable)");
        runSql(QStringLiteral("DROP TABLE echostudy"));
        // A workstation role that may write the exam table but not create tables.
        const QString name = QUrl(databasePath).path().mid(1);
        const QString granted = testServer().run(
            name, QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC, %1; "
                                 "GRANT SELECT, INSERT, UPDATE, DELETE ON echosysset, echopicture TO %1")
                      .arg(PostgresTestServer::PasswordUser));
        QVERIFY2(granted.isEmpty(), qPrintable(granted));
        qputenv("PGPASSWORD", PostgresTestServer::Password.toUtf8());
        const QString restricted = testServer().uri(name, PostgresTestServer::PasswordUser);
        VERIFY_SUCCEEDS(env->settings->write(SettingsKeys::ExamDatabase, restricted));

        QCOMPARE(save(form(QStringLiteral("张三"), QStringLiteral("609"))), Outcome::Added);
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString told = env->dialogs.messages.first().text;
        QVERIFY2(told.startsWith(QStringLiteral("报告已经保存，但数据库中没有检查标识表 echostudy")) &&
                     told.contains(QStringLiteral("报告不能发送到PACS")),
                 qPrintable(told));
        QVERIFY(exam().storedRow());
        QVERIFY(!exam().hasUnsavedChanges());
        QVERIFY(exam().dicomStudy().studyInstanceUid.isEmpty());

        // IT makes the table but forgets the grant: still saved, and told why not.
        const QString made = testServer().run(name, StudyTable::createStatement());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QCOMPARE(save(exam().form()), Outcome::Overwritten);
        QCOMPARE(env->dialogs.messages.size(), 2); // the warning again
        QVERIFY2(env->dialogs.messages.last().text.contains(QStringLiteral("没有使用表 echostudy 的权限")),
                 qPrintable(env->dialogs.messages.last().text));
        QVERIFY(exam().dicomStudy().studyInstanceUid.isEmpty());

        // Granted as the manual says, the next save stores the identity.
        const QString grantedBoth = testServer().run(
            name, QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON echosysset, echostudy TO %1")
                      .arg(PostgresTestServer::PasswordUser));
        QVERIFY2(grantedBoth.isEmpty(), qPrintable(grantedBoth));
        QCOMPARE(save(exam().form()), Outcome::Overwritten);
        QCOMPARE(env->dialogs.messages.size(), 2); // no warning
        QCOMPARE(exam().dicomStudy().examRow, *exam().storedRow());
        QVERIFY(!exam().dicomStudy().studyInstanceUid.isEmpty());
        qunsetenv("PGPASSWORD");
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    StudyIdentityTest test;
    return runOnBothEngines(argc, argv, test);
}

#include "tst_studyidentity.moc"
