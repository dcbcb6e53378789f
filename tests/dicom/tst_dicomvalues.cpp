#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "dicom/DicomSettings.h"
#include "dicom/DicomStudy.h"
#include "dicom/DicomText.h"
#include "dicom/PacsExport.h"
#include "dicom/ScheduledPatient.h"
#include "dicom/WorklistFill.h"

#include <QTest>

// The texts that pass between the report and DICOM, the worklist's fill of the editor
// form and the stored DICOM settings.
class DicomValuesTest : public QObject
{
    Q_OBJECT
private slots:
    void displayName_data()
    {
        QTest::addColumn<QString>("personName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ideographic group wins")
            << QStringLiteral("Wang^Xiaoming=王^小明=wang^xiao ming") << QStringLiteral("王小明");
        QTest::newRow("ideographic only") << QStringLiteral("=欧阳^娜娜") << QStringLiteral("欧阳娜娜");
        QTest::newRow("Chinese in the first group") << QStringLiteral("张^三") << QStringLiteral("张三");
        QTest::newRow("alphabetic") << QStringLiteral("Smith^John^Paul^Dr^Jr")
                                    << QStringLiteral("Smith John Paul");
        QTest::newRow("empty ideographic group") << QStringLiteral("Li^Na=^") << QStringLiteral("Li Na");
        QTest::newRow("family name only") << QStringLiteral("王小明") << QStringLiteral("王小明");
        QTest::newRow("empty") << QString() << QString();
    }
    void displayName()
    {
        QFETCH(QString, personName);
        QFETCH(QString, expected);
        QCOMPARE(DicomText::displayName(personName), expected);
    }

    void valuesForDicom()
    {
        // Separators a doctor may type would split the name into parts or values.
        QCOMPARE(DicomText::personName(QStringLiteral(" 王^小=明\\ ")), QStringLiteral("王 小 明"));
        QCOMPARE(DicomText::personName(QString(70, QChar(0x738b))).size(), 64);
        QCOMPARE(DicomText::dicomSex(QStringLiteral("男")), QStringLiteral("M"));
        QCOMPARE(DicomText::dicomSex(QStringLiteral("女")), QStringLiteral("F"));
        QCOMPARE(DicomText::dicomSex(QStringLiteral("未知")), QStringLiteral("O"));
        QCOMPARE(DicomText::dicomSex(QString()), QString());
        QCOMPARE(DicomText::reportSex(QStringLiteral("o")), QString());
        QCOMPARE(DicomText::date(QStringLiteral("1980.01.02")), QDate(1980, 1, 2));
        QVERIFY(!DicomText::date(QStringLiteral("19800230")).isValid());
        QCOMPARE(DicomText::time(QStringLiteral("0930")), QTime(9, 30));
        QCOMPARE(DicomText::time(QStringLiteral("093015.123")), QTime(9, 30, 15));
        // A character outside the basic plane counts once and is never cut in half.
        const QString wide = QStringLiteral("𠀀𠀀𠀀");
        QCOMPARE(DicomText::limited(wide, 2), QStringLiteral("𠀀𠀀"));
    }

    void worklistFillsWhatItGives()
    {
        ReportForm typed;
        typed.patientName = QStringLiteral("旧名");
        typed.sex = QStringLiteral("男");
        typed.birthDateText = QStringLiteral("2002年06月09日");
        typed.outpatientNo = QStringLiteral("609");
        typed.inpatientNo = QStringLiteral("609");
        typed.department = QStringLiteral("内科");
        typed.referringDoctor = QStringLiteral("王医生");
        typed.findings = QStringLiteral("肝：正常");

        ScheduledPatient full;
        full.patientName = QStringLiteral("赵丽");
        full.sex = QStringLiteral("女");
        full.birthDate = QDate(1975, 3, 4);
        full.patientId = QStringLiteral("123456789");
        full.admissionId = QStringLiteral("0042");
        full.department = QStringLiteral("妇产科");
        full.referringDoctor = QStringLiteral("钱医生");
        const ReportForm filled = formWithPatient(typed, full);
        QCOMPARE(filled.patientName, QStringLiteral("赵丽"));
        QCOMPARE(filled.sex, QStringLiteral("女"));
        QCOMPARE(filled.birthDateText, QStringLiteral("1975年03月04日"));
        QCOMPARE(filled.outpatientNo, QStringLiteral("123456789"));
        QCOMPARE(filled.inpatientNo, QStringLiteral("0042"));
        QCOMPARE(filled.department, QStringLiteral("妇产科"));
        QCOMPARE(filled.referringDoctor, QStringLiteral("钱医生"));
        QCOMPARE(filled.findings, typed.findings);

        // Only a name given; numbers the boxes cannot hold (the exam table keeps whole
        // numbers of nine digits at most) leave the boxes as they were.
        ScheduledPatient sparse;
        sparse.patientName = QStringLiteral("孙七");
        sparse.patientId = QStringLiteral("MZ-0042");
        sparse.admissionId = QStringLiteral("1234567890");
        const ReportForm partly = formWithPatient(typed, sparse);
        QCOMPARE(partly.patientName, QStringLiteral("孙七"));
        QCOMPARE(partly.sex, typed.sex);
        QCOMPARE(partly.birthDateText, typed.birthDateText);
        QCOMPARE(partly.outpatientNo, typed.outpatientNo);
        QCOMPARE(partly.inpatientNo, typed.inpatientNo);
        QCOMPARE(partly.department, typed.department);
        QCOMPARE(partly.referringDoctor, typed.referringDoctor);
    }

    void settingsRoundTrip()
    {
        TestEnvironment env;
        const DicomSettings fresh = readDicomSettings(*env.settings);
        QCOMPARE(fresh.stationAeTitle, QStringLiteral("ECHO"));
        QCOMPARE(fresh.stationPort, 104);
        QCOMPARE(fresh.pacs.port, 0);
        QVERIFY(!fresh.sendAfterSave);

        DicomSettings chosen;
        chosen.stationAeTitle = QStringLiteral(" US_ROOM1 ");
        chosen.stationPort = 11112;
        chosen.pacs = {QStringLiteral("PACS"), QStringLiteral("pacs.hospital.local"), 4242};
        chosen.worklist = {QStringLiteral("RIS"), QStringLiteral("10.0.0.5"), 105};
        chosen.sendAfterSave = true;
        chosen.uidRoot = QStringLiteral("1.2.156.112604");
        const Result<> written = writeDicomSettings(*env.settings, chosen);
        VERIFY_SUCCEEDS(written);

        SettingsStore reopened(env.settings->filePath());
        const DicomSettings stored = readDicomSettings(reopened);
        QCOMPARE(stored.stationAeTitle, QStringLiteral("US_ROOM1"));
        QCOMPARE(stored.stationPort, 11112);
        QCOMPARE(stored.pacs.aeTitle, QStringLiteral("PACS"));
        QCOMPARE(stored.pacs.host, QStringLiteral("pacs.hospital.local"));
        QCOMPARE(stored.pacs.port, 4242);
        QCOMPARE(stored.worklist.host, QStringLiteral("10.0.0.5"));
        QCOMPARE(stored.worklist.port, 105);
        QVERIFY(stored.sendAfterSave);
        QCOMPARE(stored.uidRoot, QStringLiteral("1.2.156.112604"));
        QCOMPARE(reopened.readSetting(QStringLiteral("dicom"), QStringLiteral("PacsPort")),
                 QStringLiteral("4242"));

        // A root changed by hand into something unusable falls back to the toolkit's.
        VERIFY_SUCCEEDS(reopened.write(SettingsKeys::UidRoot, QStringLiteral("1.2.abc")));
        QVERIFY(readDicomSettings(reopened).uidRoot.isEmpty());
    }

    void uidRoots_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty: the toolkit's") << QString() << true;
        QTest::newRow("hospital's") << QStringLiteral("1.2.156.112604.1") << true;
        QTest::newRow("a zero part") << QStringLiteral("1.0.3") << true;
        QTest::newRow("forty characters") << QStringLiteral("1.2.") + QString(36, QLatin1Char('9')) << true;
        QTest::newRow("forty-one characters")
            << QStringLiteral("1.2.") + QString(37, QLatin1Char('9')) << false;
        QTest::newRow("leading zero") << QStringLiteral("1.2.056") << false;
        QTest::newRow("empty part") << QStringLiteral("1..2") << false;
        QTest::newRow("trailing dot") << QStringLiteral("1.2.") << false;
        QTest::newRow("letters") << QStringLiteral("1.2.a") << false;
    }
    void uidRoots()
    {
        QFETCH(QString, root);
        QFETCH(bool, valid);
        QCOMPARE(bool(checkUidRoot(root)), valid);
        if (!valid)
            return;
        // Every UID made under a root keeps to the UID rules.
        static const QRegularExpression uidForm(QStringLiteral("^(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))+$"));
        for (int i = 0; i < 3; ++i) {
            const QString uid = newDicomUid(root);
            QVERIFY2(uid.size() <= 64 && uidForm.match(uid).hasMatch(), qPrintable(uid));
            QVERIFY(uid.startsWith((root.isEmpty() ? toolkitUidRoot() : root) + QLatin1Char('.')));
        }
    }

    // Save after save, an exam keeps its study, its series and each unchanged picture's
    // instance; only a changed report makes a new report object.
    void identityKeptAcrossSaves()
    {
        ReportRecord report;
        report.imagePath1 = QStringLiteral("/images/a.bmp");
        report.imagePath3 = QStringLiteral("/images/c.bmp");
        const QString root = QStringLiteral("1.2.156.7");
        DicomStudy study;
        study.complete(report, true, root, QTime(9, 30));
        QVERIFY(study.studyInstanceUid.startsWith(root + QLatin1Char('.')));
        const QStringList made = {study.studyInstanceUid,
                                  study.imageSeriesUid,
                                  study.reportSeriesUid,
                                  study.pictureInstanceUids.value(report.imagePath1),
                                  study.pictureInstanceUids.value(report.imagePath3),
                                  study.reportInstanceUid};
        QCOMPARE(QSet<QString>(made.cbegin(), made.cend()).size(), 6);
        QCOMPARE(study.reportInstances, 1);

        const DicomStudy first = study;
        study.complete(report, false, root, QTime(11, 0));
        QCOMPARE(study, first);

        report.imagePath3 = QStringLiteral("/images/d.bmp");
        study.complete(report, true, root, QTime(11, 0));
        QCOMPARE(study.studyInstanceUid, first.studyInstanceUid);
        QCOMPARE(study.studyTime, QTime(9, 30));
        QCOMPARE(study.pictureInstanceUids.value(report.imagePath1),
                 first.pictureInstanceUids.value(report.imagePath1));
        QCOMPARE(study.pictureInstanceUids.size(), 2);
        QVERIFY(
            !first.pictureInstanceUids.values().contains(study.pictureInstanceUids.value(report.imagePath3)));
        QVERIFY(study.reportInstanceUid != first.reportInstanceUid);
        QCOMPARE(study.reportInstances, 2);
    }

    void identityGoesOnlyWithItsRowAndPatient_data()
    {
        QTest::addColumn<qint64>("storedWith");
        QTest::addColumn<QString>("madeFor");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<bool>("goes");
        QTest::newRow("never stored, typed in")
            << qint64(0) << QString() << qint64(7) << QStringLiteral("孙七") << true;
        QTest::newRow("worklist patient")
            << qint64(0) << QStringLiteral("赵丽") << qint64(7) << QStringLiteral("赵丽") << true;
        QTest::newRow("worklist, name typed over")
            << qint64(0) << QStringLiteral("赵丽") << qint64(7) << QStringLiteral("吴九") << false;
        QTest::newRow("its own row") << qint64(7) << QStringLiteral("孙七") << qint64(7)
                                     << QStringLiteral("孙七") << true;
        QTest::newRow("its own row, another patient")
            << qint64(7) << QStringLiteral("孙七") << qint64(7) << QStringLiteral("吴九") << false;
        QTest::newRow("another row") << qint64(7) << QStringLiteral("孙七") << qint64(8)
                                     << QStringLiteral("孙七") << false;
    }
    void identityGoesOnlyWithItsRowAndPatient()
    {
        QFETCH(qint64, storedWith);
        QFETCH(QString, madeFor);
        QFETCH(qint64, row);
        QFETCH(QString, patient);
        QFETCH(bool, goes);
        DicomStudy study;
        study.examRow = storedWith;
        study.patientName = madeFor;
        QCOMPARE(study.mayGoWith(row, patient), goes);
    }

    void patientIds()
    {
        DicomStudy study;
        study.studyInstanceUid = QStringLiteral("1.2.156.7.1");
        ReportRecord report;
        report.outpatientNo = QStringLiteral(" 1217 ");
        report.inpatientNo = QStringLiteral("88");
        const auto idOf = [&](const DicomStudy& s, const ReportRecord& r) {
            return patientIdentity(s, r, QStringLiteral("US_ROOM1"));
        };
        QCOMPARE(idOf(study, report).id, QStringLiteral("1217"));
        QVERIFY(idOf(study, report).issuer.isEmpty());
        DicomStudy fromWorklist = study;
        fromWorklist.patientId = QStringLiteral("P-77");
        QCOMPARE(idOf(fromWorklist, report).id, QStringLiteral("P-77"));
        report.outpatientNo.clear();
        QCOMPARE(idOf(study, report).id, QStringLiteral("88"));

        // Neither number: made here from the exam's own study, the same for the same exam,
        // another for another exam, and marked as made up.
        report.inpatientNo = QStringLiteral("  ");
        const PatientIdentity made = idOf(study, report);
        QVERIFY2(made.id.startsWith(QStringLiteral("US_ROOM1-")) && made.id.size() <= 64,
                 qPrintable(made.id));
        QCOMPARE(made.issuer, QStringLiteral("US_ROOM1"));
        QCOMPARE(idOf(study, report).id, made.id);
        DicomStudy other = study;
        other.studyInstanceUid = QStringLiteral("1.2.156.7.2");
        QVERIFY(idOf(other, report).id != made.id);
    }

    void aeTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("PACS_1") << QString();
        QTest::newRow("sixteen with spaces around") << QStringLiteral("  ABCDEFGHIJKLMNOP ") << QString();
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("没有填写PACS的 AE 名称。");
        QTest::newRow("seventeen") << QStringLiteral("ABCDEFGHIJKLMNOPQ")
                                   << QStringLiteral(
                                          "PACS的 AE 名称“ABCDEFGHIJKLMNOPQ”太长：最多 16 个字符。");
        QTest::newRow("backslash")
            << QStringLiteral("A\\B")
            << QStringLiteral("PACS的 AE 名称“A\\B”只能用英文字母、数字和常用符号（不能用反斜杠）。");
        QTest::newRow("Chinese")
            << QStringLiteral("超声")
            << QStringLiteral("PACS的 AE 名称“超声”只能用英文字母、数字和常用符号（不能用反斜杠）。");
    }
    void aeTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        const Result<> checked = checkAeTitle(title, QStringLiteral("PACS"));
        QCOMPARE(checked ? QString() : checked.error(), expected);
    }
};

QTEST_GUILESS_MAIN(DicomValuesTest)
#include "tst_dicomvalues.moc"
