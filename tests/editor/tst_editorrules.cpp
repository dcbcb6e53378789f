/*
 * Unit tests, run without a GUI, for the report editor's plain rules. They cover how picked exam
 * parts build the exam-part line and the findings headings, where a phrase is inserted, which
 * phrases a part offers, and how impression items are numbered. They also cover the default exam
 * number, the age and birth-date arithmetic, and how a form maps to a record and to a blank form
 * of the day. Each data-driven slot has a _data twin that fills the rows the slot then fetches, so
 * a new case is one more newRow line. Only blankFormOfTheDay touches storage, through a settings
 * file in a temporary folder.
 */
#include "editor/PhraseInsertion.h"
#include "editor/ReportEntry.h"
#include "shared/ReportRecord.h"
#include "store/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

using namespace PhraseInsertion;

class EditorRulesTest : public QObject
{
    Q_OBJECT
private slots:
    void examPartAndHeadings_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("examPart");
        QTest::addColumn<QString>("findings");
        // Picks join with "、" in the exam-part line, and each pick becomes a "name：" heading on a
        // line of its own.
        QTest::newRow("liver then gallbladder") << QStringList{QStringLiteral("肝"), QStringLiteral("胆")}
                                                << QStringLiteral("肝、胆") << QStringLiteral("肝：\n胆：");
        // A repeated pick changes neither text.
        QTest::newRow("liver twice") << QStringList{QStringLiteral("肝"), QStringLiteral("胆"),
                                                    QStringLiteral("肝")}
                                     << QStringLiteral("肝、胆") << QStringLiteral("肝：\n胆：");
        // 肝 after 肝脏 adds nothing to either text, because the shorter name is found inside the
        // longer one.
        QTest::newRow("contained in a longer name")
            << QStringList{QStringLiteral("肝脏"), QStringLiteral("肝")} << QStringLiteral("肝脏")
            << QStringLiteral("肝脏：");
        // Names differing only in letter case both count as new parts.
        QTest::newRow("case matters") << QStringList{QStringLiteral("CDFI"), QStringLiteral("cdfi")}
                                      << QStringLiteral("CDFI、cdfi") << QStringLiteral("CDFI：\ncdfi：");
    }
    // Both texts start empty and are folded pick by pick, each call taking the previous result, so
    // the first pick must add no leading separator or newline.
    void examPartAndHeadings()
    {
        QFETCH(QStringList, picks);
        QString examPart;
        QString findings;
        for (const QString& part : picks) {
            examPart = addExamPart(examPart, part);
            findings = addFindingsHeading(findings, part);
        }
        QTEST(examPart, "examPart");
        QTEST(findings, "findings");
    }

    void headingAfterTypedText()
    {
        // The doctor's own text stays; the heading starts a new line after it.
        QCOMPARE(addFindingsHeading(QStringLiteral("肝大小正常"), QStringLiteral("脾")),
                 QStringLiteral("肝大小正常\n脾："));
    }

    // A phrase goes to the end of its part's paragraph, not to the end of the text.
    void phrasePosition_data()
    {
        QTest::addColumn<QString>("findings");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("before"); // the text before the position
        const QString kidneysThenBladder = QStringLiteral("双肾：大小正常\n膀胱：充盈好");
        // The position falls right after "大小正常", before the newline that starts the 膀胱 heading, so
        // the phrase joins the kidney paragraph. That is index 7, the length of "双肾：大小正常".
        QTest::newRow("back to an earlier part")
            << kidneysThenBladder << QStringLiteral("双肾") << QStringLiteral("双肾：大小正常");
        QTest::newRow("the last part") << kidneysThenBladder << QStringLiteral("膀胱") << kidneysThenBladder;
        QTest::newRow("a paragraph of several lines")
            << QStringLiteral("双肾：大小正常\n集合系统无分离\n膀胱：充盈好") << QStringLiteral("双肾")
            << QStringLiteral("双肾：大小正常\n集合系统无分离");
        // 双肾 appears only inside body text, not as a heading, so the expected position is the end
        // of the text.
        QTest::newRow("the part only mentioned in text")
            << QStringLiteral("膀胱：充盈好，双肾未见") << QStringLiteral("双肾")
            << QStringLiteral("膀胱：充盈好，双肾未见");
        // 肝's paragraph is the one under "肝：", not the one under "肝脏：", and it ends where the 脾
        // heading begins.
        QTest::newRow("a heading named like a longer part")
            << QStringLiteral("肝脏：正常\n肝：光整\n脾：正常") << QStringLiteral("肝")
            << QStringLiteral("肝脏：正常\n肝：光整");
    }
    void phrasePosition()
    {
        QFETCH(QString, findings);
        QFETCH(QString, part);
        QFETCH(QString, before);
        // The known part names are passed along; both 肝 and 肝脏 are listed so the prefix case is
        // tested against real headings.
        const QStringList parts{QStringLiteral("双肾"), QStringLiteral("膀胱"), QStringLiteral("肝"),
                                QStringLiteral("肝脏"), QStringLiteral("脾")};
        // phrasePosition returns an index into findings; the test checks it by comparing the text
        // to its left with the expected prefix.
        QCOMPARE(findings.left(PhraseInsertion::phrasePosition(findings, part, parts)), before);
    }

    void phrasesForPart()
    {
        // Builds one phrase-table row, with the phrases array indexed by PhraseKind. Every cell is
        // a QVariant so that a Null cell can be passed.
        const auto row = [](const QVariant& name, const QVariant& basic, const QVariant& normal,
                            const QVariant& abnormal, const QVariant& impression) {
            PartRow part;
            part.name = name;
            part.phrases[int(PhraseKind::Basic)] = basic;
            part.phrases[int(PhraseKind::Normal)] = normal;
            part.phrases[int(PhraseKind::Abnormal)] = abnormal;
            part.phrases[int(PhraseKind::Impression)] = impression;
            return part;
        };
        // A default-constructed QVariant stands for a Null cell.
        const QVariant null;
        // Phrases end with "◣". Per the checks below, text after the last "◣" is not offered (异2),
        // a lone blank lists nothing, and "◣◣" yields an empty item.
        const QList<PartRow> rows{
            row(QStringLiteral("肝"), QStringLiteral("基1◣基2◣"), QStringLiteral("正1◣"),
                QStringLiteral("异1◣异2"), QStringLiteral("提1◣")),
            row(null, QStringLiteral("空名◣"), null, null, QStringLiteral("空名提示◣")),
            row(QStringLiteral("胆"), QStringLiteral("胆基◣"), null, null, null),
            row(QStringLiteral("肝"), QStringLiteral("基3◣"), null, QStringLiteral(" "),
                QStringLiteral("提2◣◣")),
        };
        // Basic reads the findings from the basic column of every row named exactly 肝.
        PartPhrases liver = PhraseInsertion::phrasesForPart(rows, QStringLiteral("肝"), PhraseKind::Basic);
        // Two rows of the same name both offer their phrases, in table order.
        QCOMPARE(liver.findings,
                 (QStringList{QStringLiteral("基1"), QStringLiteral("基2"), QStringLiteral("基3")}));
        // The impression list comes from the impression column of both 肝 rows, whichever kind is
        // chosen; the doubled "◣" in "提2◣◣" gives the trailing empty string.
        QCOMPARE(liver.impression, (QStringList{QStringLiteral("提1"), QStringLiteral("提2"), QString()}));
        // Switching the kind lists the other column; an unclosed tail and a lone blank list nothing.
        liver = PhraseInsertion::phrasesForPart(rows, QStringLiteral("肝"), PhraseKind::Abnormal);
        QCOMPARE(liver.findings, QStringList{QStringLiteral("异1")});
        liver = PhraseInsertion::phrasesForPart(rows, QStringLiteral("肝"), PhraseKind::Normal);
        QCOMPARE(liver.findings, QStringList{QStringLiteral("正1")});
        // A Null impression column leaves the impression list empty.
        const PartPhrases gall =
            PhraseInsertion::phrasesForPart(rows, QStringLiteral("胆"), PhraseKind::Basic);
        QCOMPARE(gall.findings, QStringList{QStringLiteral("胆基")});
        QVERIFY(gall.impression.isEmpty());
        // A row without a name matches no part, not even an empty one.
        QVERIFY(PhraseInsertion::phrasesForPart(rows, QString(), PhraseKind::Basic).findings.isEmpty());
        // Names compare whole, so 肝脏 does not pick up the 肝 rows.
        QVERIFY(PhraseInsertion::phrasesForPart(rows, QStringLiteral("肝脏"), PhraseKind::Basic)
                    .findings.isEmpty());
    }

    void impressionNumbering()
    {
        // Each item has the form " N.text。\n".
        QString text = addImpressionItem(QString(), QStringLiteral("肝囊肿"));
        text = addImpressionItem(text, QStringLiteral("胆囊结石"));
        text = addImpressionItem(text, QStringLiteral("脾大"));
        QCOMPARE(text, QStringLiteral(" 1.肝囊肿。\n 2.胆囊结石。\n 3.脾大。\n"));
        // Item 1 deleted by hand: the next pick takes number 1 again, at the end.
        text.remove(0, QStringLiteral(" 1.肝囊肿。\n").size());
        text = addImpressionItem(text, QStringLiteral("肾结石"));
        // The tests expect the smallest N whose " N" does not yet occur in the text. With " 2" and
        // " 3" present, that is 1, and the item still goes at the end.
        QCOMPARE(text, QStringLiteral(" 2.胆囊结石。\n 3.脾大。\n 1.肾结石。\n"));
        // Typed text without numbers gets item 1 appended after it.
        QCOMPARE(addImpressionItem(QStringLiteral("未见异常"), QStringLiteral("甲")),
                 QStringLiteral("未见异常 1.甲。\n"));
        // " 1" is found inside " 10": numbering follows the text, not the items.
        QCOMPARE(addImpressionItem(QStringLiteral(" 10.甲。\n"), QStringLiteral("乙")),
                 QStringLiteral(" 10.甲。\n 2.乙。\n"));
    }

    // Month, then day padded to two digits: 9 June gives "6" + "09" = "609", and 14 December gives
    // "1214".
    void defaultNumber_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("number");
        QTest::newRow("9 June") << QDate(2002, 6, 9) << QStringLiteral("609");
        QTest::newRow("14 December") << QDate(2002, 12, 14) << QStringLiteral("1214");
        QTest::newRow("1 January") << QDate(2003, 1, 1) << QStringLiteral("101");
    }
    void defaultNumber()
    {
        QFETCH(QDate, date);
        QTEST(ReportEntry::defaultNumber(date), "number");
    }

    void ageYears_data()
    {
        QTest::addColumn<QString>("text");
        // value_or(0) turns a refused text into 0, so this column cannot tell a refusal from a
        // result of zero.
        QTest::addColumn<int>("years"); // 0: the box goes back to "1"
        QTest::newRow("one") << QStringLiteral("1") << 1;
        QTest::newRow("hundred twenty") << QStringLiteral("120") << 120;
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("negative") << QStringLiteral("-3") << 0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0;
        QTest::newRow("empty") << QString() << 0;
        // "2.5" gives 2, so halves round to even.
        QTest::newRow("half rounds to even") << QStringLiteral("2.5") << 2;
        QTest::newRow("below half a year") << QStringLiteral(".4") << 0;
        QTest::newRow("number then letters") << QStringLiteral("1a") << 0;
        // Full-width digits are read like ASCII ones.
        QTest::newRow("full-width") << QStringLiteral("４５") << 45;
    }
    void ageYears()
    {
        QFETCH(QString, text);
        QFETCH(int, years);
        QCOMPARE(ReportEntry::ageYears(text).value_or(0), years);
    }

    void birthDateForAge()
    {
        // Whole years are subtracted from the visit date. 29 February minus one year lands on 28
        // February 2003, a non-leap year, while minus four years keeps 29 February 2000.
        QCOMPARE(ReportEntry::birthDateForAge(QDate(2002, 6, 9), 120), QDate(1882, 6, 9));
        QCOMPARE(ReportEntry::birthDateForAge(QDate(2004, 2, 29), 1), QDate(2003, 2, 28));
        QCOMPARE(ReportEntry::birthDateForAge(QDate(2004, 2, 29), 4), QDate(2000, 2, 29));
        // Up to 101 the slider maximum equals the age passed in.
        QCOMPARE(ReportEntry::ageSliderMaximum(100), 100);
        QCOMPARE(ReportEntry::ageSliderMaximum(101), 101);
    }

    void ageOn_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("visit");
        QTest::addColumn<int>("age");
        // Age counts completed years; a birthday falling on the visit day counts as passed.
        QTest::newRow("birthday passed") << QDate(1979, 5, 1) << QDate(2002, 6, 9) << 23;
        QTest::newRow("birthday tomorrow") << QDate(1979, 6, 10) << QDate(2002, 6, 9) << 22;
        QTest::newRow("birthday today") << QDate(1979, 6, 9) << QDate(2002, 6, 9) << 23;
        // Born on 29 February and seen on 28 February 2003: the expected 3 means the 28th counts
        // as the birthday in a non-leap year.
        QTest::newRow("29 February, on the 28th") << QDate(2000, 2, 29) << QDate(2003, 2, 28) << 3;
        // A child under one year is shown as 1, never 0.
        QTest::newRow("below a year shows 1") << QDate(2002, 1, 9) << QDate(2002, 6, 9) << 1;
    }
    void ageOn()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, visit);
        QTEST(ReportEntry::ageOn(birth, visit), "age");
    }

    void recordOfTheForm()
    {
        ReportForm form;
        form.patientName = QStringLiteral("张三");
        // "0_" leaves the day unfinished, so the text is not a complete date.
        form.birthDateText = QStringLiteral("1970年05月0_日");
        form.examDateText = QStringLiteral("2002年6月9日");
        form.referringDoctor = QStringLiteral("李四");
        form.negative = false;
        ReportRecord record = ReportEntry::recordOf(form);
        QCOMPARE(record.patientName, QStringLiteral("张三"));
        // An incomplete box gives no birth date: never one invented or left by an earlier patient.
        QCOMPARE(record.birthDate, QDate());
        QCOMPARE(record.examDate, QDate(2002, 6, 9));
        // Every field the editor shows reaches the record, the result and the referring
        // doctor too.
        QCOMPARE(record.referringDoctor, QStringLiteral("李四"));
        // negative false maps to "阳性", and negative true to "阴性".
        QCOMPARE(record.result, QStringLiteral("阳性"));

        form.birthDateText = QStringLiteral("1970年05月01日");
        form.examDateText.clear();
        form.negative = true;
        record = ReportEntry::recordOf(form);
        QCOMPARE(record.birthDate, QDate(1970, 5, 1));
        // An empty exam-date box gives ReportRecord::zeroDate(), not the invalid QDate that an
        // unfinished birth date gives.
        QCOMPARE(record.examDate, ReportRecord::zeroDate());
        QCOMPARE(record.result, QStringLiteral("阴性"));
    }

    void blankFormOfTheDay()
    {
        QTemporaryDir folder;
        SettingsStore settings(folder.filePath(QStringLiteral("settings.json")));
        // With no examining doctors stored, the examining doctor is empty.
        QCOMPARE(ReportEntry::blankForm(QDate(2002, 12, 14), settings).examDoctor, QString());
        // Each list's first entry, key(0), is what the blank form takes; the second doctor is
        // stored to show it is not chosen.
        settings.write(SettingsKeys::ExaminingDoctors.key(0), QStringLiteral("王医生"));
        settings.write(SettingsKeys::ExaminingDoctors.key(1), QStringLiteral("赵医生"));
        settings.write(SettingsKeys::ReferringDoctors.key(0), QStringLiteral("李医生"));
        settings.write(SettingsKeys::Departments.key(0), QStringLiteral("内科"));
        const ReportForm form = ReportEntry::blankForm(QDate(2002, 12, 14), settings);
        // The day's number until the database gives the next free one; a date is no
        // outpatient or inpatient number.
        QCOMPARE((QStringList{form.examNo, form.outpatientNo, form.inpatientNo}),
                 (QStringList{u"1214"_qs, QString(), QString()}));
        QCOMPARE(ReportEntry::examDate(form).value_or(QDate()), QDate(2002, 12, 14));
        // The birth-date box starts at the form's own date, matching the default age "1".
        QCOMPARE(form.birthDateText, QStringLiteral("2002年12月14日"));
        QCOMPARE((QStringList{form.sex, form.age, form.examDoctor, form.referringDoctor, form.department}),
                 (QStringList{u"男"_qs, u"1"_qs, u"王医生"_qs, u"李医生"_qs, u"内科"_qs}));
        // A blank form starts negative, with no patient name and no fee.
        QVERIFY(form.negative && form.patientName.isEmpty() && form.fee.isEmpty());
    }
};

QTEST_GUILESS_MAIN(EditorRulesTest)
#include "tst_editorrules.moc"
