/*
 * Qt Test cases that pin down how report text and DICOM values convert into each other: person
 * names read and written, control characters stripped, laterality taken from the exam part, and
 * sex, date, time and length limits. Further cases check how a worklist entry fills the report
 * form and how DICOM settings survive a write and a fresh read. They also check which UID roots
 * pass and what UIDs they yield, and when a DicomStudy keeps or renews its UIDs and its patient
 * identity. Each data-driven case pairs a _data slot, which adds columns and rows, with a slot of
 * the same name that fetches the row's values in column order and compares the result of one call.
 */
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
    // The rows expect the ideographic group, the text after the first '=', to win whenever it has
    // text, with its components joined with nothing. Otherwise the alphabetic family, given and
    // middle names are joined with single spaces and prefix and suffix dropped, so
    // Smith^John^Paul^Dr^Jr reads Smith John Paul. The phonetic group is used when both other
    // groups are empty.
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
        // An ideographic group of just '^' holds no text, so the alphabetic Li and Na are used.
        QTest::newRow("empty ideographic group") << QStringLiteral("Li^Na=^") << QStringLiteral("Li Na");
        QTest::newRow("family name only") << QStringLiteral("王小明") << QStringLiteral("王小明");
        // Both groups here have an empty middle name followed by prefix and suffix; the
        // ideographic group wins, and its prefix 博士 and suffix 三世 are dropped, giving 欧阳修.
        QTest::newRow("empty middle name before prefix and suffix")
            << QStringLiteral("Ouyang^Xiu^^Dr.^III=欧阳^修^^博士^三世") << QStringLiteral("欧阳修");
        // An empty given name adds no extra space: Smith, nothing, Paul gives Smith Paul.
        QTest::newRow("empty given name") << QStringLiteral("Smith^^Paul^Dr") << QStringLiteral("Smith Paul");
        QTest::newRow("phonetic only")
            << QStringLiteral("==wang^xiaoming") << QStringLiteral("wang xiaoming");
        // The value personName writes for a typed Chinese name must read back as that name, which
        // ties this table to personNames_data.
        QTest::newRow("as this program writes a typed name")
            << QStringLiteral("=王小明^") << QStringLiteral("王小明");
        // A null name gives a null string.
        QTest::newRow("empty") << QString() << QString();
    }
    void displayName()
    {
        QFETCH(QString, personName);
        QFETCH(QString, expected);
        QCOMPARE(DicomText::displayName(personName), expected);
    }

    void personNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Family and given name cannot be told apart: all of it is the family name, with
        // the given name's separator (a one-part value is the retired form validators
        // warn about), Chinese in the ideographic group.
        QTest::newRow("Chinese") << QStringLiteral("王小明") << QStringLiteral("=王小明^");
        // Alphabetic text stays in the first group, space included, with the trailing '^'.
        QTest::newRow("alphabetic") << QStringLiteral("Li Na") << QStringLiteral("Li Na^");
        // Separators a doctor may type would split the name into parts or values.
        QTest::newRow("separators") << QStringLiteral(" 王^小=明\\ ") << QStringLiteral("=王 小 明^");
        // The tab and the whole escape sequence ESC ( B are removed outright, not turned into
        // spaces.
        QTest::newRow("control characters") << QStringLiteral("王\t小\x1b(B明") << QStringLiteral("=王小明^");
        // Whitespace only gives a null string, so no separators are written for an absent name.
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
        // Seventy ideographs keep only their first 63, and the '=' and '^' are still added around
        // them.
        QTest::newRow("long") << QString(70, QChar(0x738b))
                              << QLatin1Char('=') + QString(63, QChar(0x738b)) + QLatin1Char('^');
    }
    void personNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(DicomText::personName(typed), expected);
    }

    void withoutControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An escape takes the sequence after it with it: ESC $ ) A, ESC $ B and ESC ( B all
        // vanish, leaving 消化内科.
        QTest::newRow("ISO 2022 escapes")
            << QStringLiteral("\x1b$)A消化\x1b$B内科\x1b(B") << QStringLiteral("消化内科");
        // DEL and the C1 controls U+0085 and U+009B are removed along with the C0 tab.
        QTest::newRow("C0, DEL and C1")
            << QStringLiteral("李\t明\u007f\u0085\u009b") << QStringLiteral("李明");
        // An ESC with nothing after it is dropped on its own.
        QTest::newRow("lone escape at the end") << QStringLiteral("周杰\x1b") << QStringLiteral("周杰");
        // The separators ^ and =, a space and a character outside the basic plane all pass through
        // unchanged.
        QTest::newRow("plain text kept")
            << QStringLiteral("Smith^John=史密斯 𠀀") << QStringLiteral("Smith^John=史密斯 𠀀");
    }
    void withoutControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DicomText::withoutControls(text), expected);
    }

    // The rows expect L or R only when every part, split by 、 or a space, starts with the same
    // side. A two-sided word, mixed sides, a part with no side or a side inside a word such as 肝左叶
    // all give an empty result.
    void laterality_data()
    {
        QTest::addColumn<QString>("examPart");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left") << QStringLiteral("左肾") << QStringLiteral("L");
        QTest::newRow("right, two parts") << QStringLiteral("右乳腺、右腋窝") << QStringLiteral("R");
        QTest::newRow("both") << QStringLiteral("左肾、右肾") << QString();
        QTest::newRow("both in one word") << QStringLiteral("双肾") << QString();
        QTest::newRow("no side") << QStringLiteral("肝、胆、脾") << QString();
        QTest::newRow("one side and an organ without") << QStringLiteral("左肾 膀胱") << QString();
        QTest::newRow("side inside the word") << QStringLiteral("肝左叶") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void laterality()
    {
        QFETCH(QString, examPart);
        QFETCH(QString, expected);
        QCOMPARE(DicomText::laterality(examPart), expected);
    }

    void valuesForDicom()
    {
        // 男 and 女 map to M and F, 未知 to O and an empty sex to an empty string.
        QCOMPARE(DicomText::dicomSex(QStringLiteral("男")), QStringLiteral("M"));
        QCOMPARE(DicomText::dicomSex(QStringLiteral("女")), QStringLiteral("F"));
        QCOMPARE(DicomText::dicomSex(QStringLiteral("未知")), QStringLiteral("O"));
        QCOMPARE(DicomText::dicomSex(QString()), QString());
        // reportSex does not accept a lowercase o: it returns an empty string.
        QCOMPARE(DicomText::reportSex(QStringLiteral("o")), QString());
        // date accepts the dotted form and checks the calendar: 19800230 would be February 30 and
        // yields an invalid QDate.
        QCOMPARE(DicomText::date(QStringLiteral("1980.01.02")), QDate(1980, 1, 2));
        QVERIFY(!DicomText::date(QStringLiteral("19800230")).isValid());
        // HHMM gives zero seconds; the fraction in 093015.123 is dropped, since the compare is
        // against 09:30:15.000.
        QCOMPARE(DicomText::time(QStringLiteral("0930")), QTime(9, 30));
        QCOMPARE(DicomText::time(QStringLiteral("093015.123")), QTime(9, 30, 15));
        // A character outside the basic plane counts once and is never cut in half.
        const QString wide = QStringLiteral("𠀀𠀀𠀀");
        // limited counts code points: the string is three characters in six UTF-16 units, and a
        // limit of 2 keeps two whole characters, four units.
        QCOMPARE(DicomText::limited(wide, 2), QStringLiteral("𠀀𠀀"));
    }

    // Choosing a second patient leaves nothing of the first: every field the worklist
    // covers is replaced, emptied where the second patient's entry says nothing.
    void worklistFillReplacesThePatient()
    {
        // The typed form holds fields the worklist does not cover, so the test can check that they
        // survive.
        ReportForm typed;
        typed.examNo = QStringLiteral("609");
        typed.findings = QStringLiteral("肝：正常");

        ScheduledPatient first;
        first.patientName = QStringLiteral("张三丰");
        first.sex = QStringLiteral("男");
        first.birthDate = QDate(1980, 1, 15);
        first.patientId = QStringLiteral("123456");
        first.admissionId = QStringLiteral("778899");
        first.department = QStringLiteral("消化内科");
        first.referringDoctor = QStringLiteral("李明");
        const ReportForm filled = formWithPatient(typed, first);
        QCOMPARE(filled.patientName, QStringLiteral("张三丰"));
        QCOMPARE(filled.sex, QStringLiteral("男"));
        // The birth date becomes Chinese text with a zero-padded month and day: 1980-01-15 becomes
        // 1980年01月15日.
        QCOMPARE(filled.birthDateText, QStringLiteral("1980年01月15日"));
        // patientId goes to the outpatient box and admissionId to the inpatient box.
        QCOMPARE(filled.outpatientNo, QStringLiteral("123456"));
        QCOMPARE(filled.inpatientNo, QStringLiteral("778899"));
        QCOMPARE(filled.department, QStringLiteral("消化内科"));
        QCOMPARE(filled.referringDoctor, QStringLiteral("李明"));
        // What the worklist does not cover stays as typed.
        QCOMPARE(filled.examNo, typed.examNo);
        QCOMPARE(filled.findings, typed.findings);

        ScheduledPatient sparse; // a name only
        sparse.patientName = QStringLiteral("周杰");
        ReportForm expected = typed;
        expected.patientName = QStringLiteral("周杰");
        // Refilling the filled form from a name-only entry must equal the typed form plus the new
        // name, so the first patient's sex, birth date, numbers, department and doctor are all
        // cleared.
        QCOMPARE(formWithPatient(filled, sparse), expected);

        // Numbers the boxes cannot hold (the exam table keeps whole numbers of nine digits
        // at most) leave them empty, never with the previous patient's numbers.
        ScheduledPatient odd = sparse;
        odd.patientId = QStringLiteral("MZ-0042");
        odd.admissionId = QStringLiteral("1234567890");
        // MZ-0042 is not a whole number and 1234567890 has ten digits, so both boxes come out
        // empty.
        const ReportForm unheld = formWithPatient(filled, odd);
        QVERIFY(unheld.outpatientNo.isEmpty());
        QVERIFY(unheld.inpatientNo.isEmpty());
    }

    void settingsRoundTrip()
    {
        // TestEnvironment supplies the settings store; before any write the defaults are station
        // ECHO on port 104, PACS port 0 and both flags off.
        TestEnvironment env;
        const DicomSettings fresh = readDicomSettings(*env.settings);
        QCOMPARE(fresh.stationAeTitle, QStringLiteral("ECHO"));
        QCOMPARE(fresh.stationPort, 104);
        QCOMPARE(fresh.pacs.port, 0);
        QVERIFY(!fresh.sendAfterSave);
        QVERIFY(!fresh.onlyThisStation);

        DicomSettings chosen;
        // The spaces around the title let the read-back show that the round trip trims them.
        chosen.stationAeTitle = QStringLiteral(" US_ROOM1 ");
        chosen.stationPort = 11112;
        chosen.pacs = {QStringLiteral("PACS"), QStringLiteral("pacs.hospital.local"), 4242};
        chosen.worklist = {QStringLiteral("RIS"), QStringLiteral("10.0.0.5"), 105};
        chosen.sendAfterSave = true;
        chosen.onlyThisStation = true;
        chosen.uidRoot = QStringLiteral("1.2.156.112604");
        const Result<> written = writeDicomSettings(*env.settings, chosen);
        VERIFY_SUCCEEDS(written);

        // Reading through a new store opened on the same file checks what actually reached the
        // file.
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
        QVERIFY(stored.onlyThisStation);
        QCOMPARE(stored.uidRoot, QStringLiteral("1.2.156.112604"));
        // The PACS port is kept as text under group dicom and key PacsPort.
        QCOMPARE(reopened.readSetting(QStringLiteral("dicom"), QStringLiteral("PacsPort")),
                 QStringLiteral("4242"));

        // A root changed by hand into something unusable falls back to the toolkit's.
        VERIFY_SUCCEEDS(reopened.write(SettingsKeys::UidRoot, QStringLiteral("1.2.abc")));
        // 1.2.abc fails the root check, and readDicomSettings then gives an empty root rather than
        // the bad value.
        QVERIFY(readDicomSettings(reopened).uidRoot.isEmpty());
    }

    // The rows accept an empty root, or dot-separated decimal parts with no leading zero (a lone 0
    // is allowed) and at most 40 characters. 1.2. plus 36 nines is 40 characters and passes; plus
    // 37 is 41 and fails.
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
        // Three calls per root check that each UID has at most 64 characters, matches the
        // numeric-part form and begins with the root and a dot, where an empty root means
        // toolkitUidRoot().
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
        // imagePath2 is left unset, so only two pictures get instance UIDs.
        ReportRecord report;
        report.imagePath1 = QStringLiteral("/images/a.bmp");
        report.imagePath3 = QStringLiteral("/images/c.bmp");
        const QString root = QStringLiteral("1.2.156.7");
        DicomStudy study;
        // With the second argument true a report instance is counted; the same report with false
        // in the next call changes nothing.
        study.complete(report, true, root, QTime(9, 30));
        QVERIFY(study.studyInstanceUid.startsWith(root + QLatin1Char('.')));
        const QStringList made = {study.studyInstanceUid,
                                  study.imageSeriesUid,
                                  study.reportSeriesUid,
                                  study.pictureInstanceUids.value(report.imagePath1),
                                  study.pictureInstanceUids.value(report.imagePath3),
                                  study.reportInstanceUid};
        // Study, two series, two pictures and the report must not share any UID: six values, six
        // distinct.
        QCOMPARE(QSet<QString>(made.cbegin(), made.cend()).size(), 6);
        QCOMPARE(study.reportInstances, 1);

        const DicomStudy first = study;
        study.complete(report, false, root, QTime(11, 0));
        // With false and unchanged pictures, the later time 11:00 alters nothing, not even the
        // study time.
        QCOMPARE(study, first);

        report.imagePath3 = QStringLiteral("/images/d.bmp");
        // Replacing c.bmp by d.bmp: a.bmp keeps its instance UID, c.bmp's entry goes so the map
        // stays at two, d.bmp gets a UID not used before, and the study time stays 09:30.
        study.complete(report, true, root, QTime(11, 0));
        QCOMPARE(study.studyInstanceUid, first.studyInstanceUid);
        QCOMPARE(study.studyTime, QTime(9, 30));
        QCOMPARE(study.pictureInstanceUids.value(report.imagePath1),
                 first.pictureInstanceUids.value(report.imagePath1));
        QCOMPARE(study.pictureInstanceUids.size(), 2);
        QVERIFY(
            !first.pictureInstanceUids.values().contains(study.pictureInstanceUids.value(report.imagePath3)));
        // A changed report gets a new report instance UID, and the count rises to 2.
        QVERIFY(study.reportInstanceUid != first.reportInstanceUid);
        QCOMPARE(study.reportInstances, 2);
    }

    // The rows expect examRow 0 to mean never stored, so such a study may go with any row, while a
    // stored row must equal the current one. In both cases the stored patientName must be empty or
    // equal the form's name.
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

    // patientIdentity takes the study's patientId first, then the trimmed outpatient number, then
    // the inpatient number. An id taken from the study or the report leaves the issuer empty.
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
        // A whitespace-only inpatient number counts as missing. The made id begins with the
        // station title and a hyphen, has at most 64 characters and names the station as its
        // issuer.
        const PatientIdentity made = idOf(study, report);
        QVERIFY2(made.id.startsWith(QStringLiteral("US_ROOM1-")) && made.id.size() <= 64,
                 qPrintable(made.id));
        QCOMPARE(made.issuer, QStringLiteral("US_ROOM1"));
        // A second call on the same study yields the same id, and a study with another UID yields
        // a different one.
        QCOMPARE(idOf(study, report).id, made.id);
        DicomStudy other = study;
        other.studyInstanceUid = QStringLiteral("1.2.156.7.2");
        QVERIFY(idOf(other, report).id != made.id);
    }

    // The rows expect the title to be trimmed before checking, at most 16 characters, and free of
    // backslashes and characters such as Chinese. The second argument names the peer in the
    // Chinese error text.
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
        // A successful Result maps to an empty string, so one column covers both outcomes.
        QCOMPARE(checked ? QString() : checked.error(), expected);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; the moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_GUILESS_MAIN(DicomValuesTest)
#include "tst_dicomvalues.moc"
