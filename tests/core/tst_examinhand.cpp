#include "shared/ExamInHand.h"

#include <QSignalSpy>
#include <QTest>

// The rules of the exam in hand: what counts as unsaved, which pictures a new report
// keeps, and what letting changes go leaves.
class ExamInHandTest : public QObject
{
    Q_OBJECT
private:
    static ReportForm blank()
    {
        ReportForm form;
        form.examDateText = QStringLiteral("2002年6月9日");
        form.birthDateText = QStringLiteral("2002年06月09日");
        form.examNo = QStringLiteral("609");
        return form;
    }
    static StoredExam stored()
    {
        StoredExam row;
        row.form = blank();
        row.form.patientName = QStringLiteral("张德华");
        row.form.fee = QStringLiteral("80");
        row.form.negative = false;
        row.pictures[0] = QStringLiteral("/images/1.bmp");
        row.row = 42;
        return row;
    }

private slots:
    void unsavedChanges_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("nothing") << QString() << QString() << false;
        QTest::newRow("a name") << QStringLiteral("name") << QStringLiteral("张德华") << true;
        QTest::newRow("the fee") << QStringLiteral("fee") << QStringLiteral("80") << true;
        QTest::newRow("the result") << QStringLiteral("positive") << QString() << true;
        QTest::newRow("a picture") << QStringLiteral("picture") << QStringLiteral("/images/2.bmp") << true;
        // The age only guides the birth date; a date box without a date is no date,
        // however its mask shows it.
        QTest::newRow("the age alone") << QStringLiteral("age") << QStringLiteral("45") << false;
        QTest::newRow("the empty date box's mask")
            << QStringLiteral("birth") << QStringLiteral("年月日") << false;
    }
    void unsavedChanges()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        ExamInHand exam;
        ReportForm form = blank();
        form.birthDateText.clear();
        exam.startNew(form);
        if (field == QLatin1String("name"))
            form.patientName = text;
        else if (field == QLatin1String("fee"))
            form.fee = text;
        else if (field == QLatin1String("positive"))
            form.negative = false;
        else if (field == QLatin1String("age"))
            form.age = text;
        else if (field == QLatin1String("birth"))
            form.birthDateText = text;
        exam.fillFromEditor(form);
        if (field == QLatin1String("picture"))
            exam.setPicture(2, text);
        QTEST(exam.hasUnsavedChanges(), "unsaved");

        // Whatever it was, once saved nothing is unsaved, and the stored report is it.
        exam.markSaved(7);
        QVERIFY(!exam.hasUnsavedChanges());
        QCOMPARE(exam.storedRow(), std::optional<qint64>(7));
        QCOMPARE(exam.storedReport(), std::optional<ReportRecord>(exam.report()));
    }

    void newReportKeepsOnlyPicturesWaitingForItsPatient()
    {
        ExamInHand exam;
        QSignalSpy replaced(&exam, &ExamInHand::replaced);
        exam.startNew(blank());
        // Captured before any patient was typed: they stay for the report then written.
        exam.setPicture(1, QStringLiteral("/images/1.bmp"));
        QVERIFY(exam.awaitsPatient());
        QVERIFY(exam.hasUnsavedChanges());
        exam.startNew(blank());
        QCOMPARE(exam.picture(1), QStringLiteral("/images/1.bmp"));

        // Once a patient is typed they are that patient's: a new report starts without them.
        ReportForm typed = blank();
        typed.patientName = QStringLiteral("张德华");
        exam.fillFromEditor(typed);
        QVERIFY(!exam.awaitsPatient());
        exam.startNew(blank());
        QCOMPARE(exam.picture(1), QString());
        QCOMPARE(exam.form().patientName, QString());

        // A stored report's pictures never reach the next one either.
        exam.reopen(stored());
        QVERIFY(!exam.awaitsPatient());
        exam.startNew(blank());
        QCOMPARE(exam.picture(1), QString());
        QVERIFY(!exam.storedRow());
        QCOMPARE(replaced.size(), 5);
    }

    void lettingChangesGo()
    {
        ExamInHand exam;
        DicomStudy study;
        study.accessionNumber = QStringLiteral("ACC1002");
        StoredExam row = stored();
        row.study.studyInstanceUid = QStringLiteral("1.2.156.7.1");
        row.study.examRow = row.row;

        // A reopened report goes back to its row and the identity stored with it, also
        // after a worklist entry was chosen for it meanwhile.
        exam.reopen(row);
        QCOMPARE(exam.dicomStudy(), row.study);
        QVERIFY(!exam.hasUnsavedChanges());
        exam.setDicomStudy(study);
        ReportForm edited = exam.form();
        edited.fee = QStringLiteral("0");
        exam.fillFromEditor(edited);
        exam.setPicture(2, QStringLiteral("/images/2.bmp"));
        exam.discardChanges();
        QCOMPARE(exam.form().fee, QStringLiteral("80"));
        QVERIFY(!exam.form().negative);
        QCOMPARE(exam.picture(2), QString());
        QCOMPARE(exam.storedRow(), std::optional<qint64>(42));
        QCOMPARE(exam.dicomStudy(), row.study);

        // Saved, the identity set for the row is the one it goes back to.
        exam.setDicomStudy(study);
        exam.markSaved(42);
        exam.fillFromEditor(edited);
        exam.setDicomStudy({});
        exam.discardChanges();
        QCOMPARE(exam.dicomStudy().accessionNumber, QStringLiteral("ACC1002"));

        // A report never stored goes back to the blank it started as, without the
        // pictures captured for it and outside any study.
        exam.startNew(blank());
        exam.setDicomStudy(study);
        edited = blank();
        edited.patientName = QStringLiteral("赵桂兰");
        exam.fillFromEditor(edited);
        exam.setPicture(3, QStringLiteral("/images/3.bmp"));
        exam.discardChanges();
        QCOMPARE(exam.form(), blank());
        QCOMPARE(exam.picture(3), QString());
        QVERIFY(exam.dicomStudy().accessionNumber.isEmpty());
        QVERIFY(!exam.hasUnsavedChanges());
    }
};

QTEST_GUILESS_MAIN(ExamInHandTest)
#include "tst_examinhand.moc"
