/*
 * Drives the report editor as the doctor does: it is opened from a real MainWindow and worked with
 * mouse clicks, keys, wheel notches and actions. The tests then check its widgets, the exam in
 * hand held by the session, the rows in a freshly created exam database and the text drawn on the
 * page. init gives each test a new TestEnvironment and MainWindow and fixes the session's startup
 * date at 9 June 2002; the default numbers, dates and ages expected below follow from that date.
 * Helpers write phrase dictionaries and exam databases to disk, pick items through the open popup
 * list, and read stored rows back. Questions are answered from env->dialogs, so an answer must be
 * queued before the action that asks.
 */
#include "DatabaseDamage.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "common/PictureBox.h"
#include "editor/ReportEditor.h"
#include "render/PreviewPages.h"
#include "render/RecordingSurface.h"
#include "render/ReportPage.h"
#include "settings/SettingsDialog.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

// Shows each message as a window of its own that takes the activation while it is
// open, as a real message box does, then gives the activation back.
// How long a test waits to see that something does not happen again.
constexpr int kSettleTime = 200;

// Used only by fileMessageDoesNotReturnForEver, whose own Session needs dialogs that change the
// window activation; env->dialogs only records.
class ActivatingDialogs final : public UserDialogs
{
public:
    Answer message(const Message& message) override
    {
        texts.append(message.text);
        // The owner is read before the box is shown, while it is still the window that was active
        // when the message came.
        QWidget* owner = QApplication::activeWindow();
        QWidget box;
        box.show();
        box.activateWindow();
        // A failed wait only sets the flag, because this runs inside the editor's code; the test
        // checks the flag at its end.
        activationFailed |= !QTest::qWaitForWindowActive(&box);
        box.close();
        // With no active window before the message there is nothing to hand the activation back
        // to, and only the box's activation is checked.
        if (owner) {
            owner->activateWindow();
            activationFailed |= !QTest::qWaitForWindowActive(owner);
        }
        // Taking the message's own default answer means the test needs no answer queue.
        return message.defaultAnswer;
    }
    // Every other request is refused or returns an empty value, so no text, file, folder, font or
    // printer choice ever succeeds.
    std::optional<QString> inputText(const TextRequest&) override { return std::nullopt; }
    QString openFileName(const FileRequest&) override { return {}; }
    QString saveFileName(const FileRequest&) override { return {}; }
    QString existingFolder(const FileRequest&) override { return {}; }
    std::optional<QFont> chooseFont(const QFont&) override { return std::nullopt; }
    bool setupPrinter(QPrinter&) override { return false; }

    // The text of each message in the order asked; the test counts them to see whether the
    // pictures were drawn again.
    QStringList texts;
    // Once any wait times out this stays true.
    bool activationFailed = false;
};

// The editor as a doctor meets it: opened from the real main window, driven with
// keyboard and mouse input.
class ReporterTest : public QObject
{
    Q_OBJECT
private:
    // Holds the files, settings, dialogs, clock and session of one test, and is replaced in init.
    std::unique_ptr<TestEnvironment> env;
    // Built on env's session, so it must go before env does.
    std::unique_ptr<MainWindow> mainWindow;

    ReportEditor* openEditor()
    {
        // The editor is opened through the main window's 新建报告 action rather than constructed, so
        // it gets the same defaults and wiring the doctor sees.
        child<QAction>(mainWindow.get(), "newreport")->trigger();
        ReportEditor* editor = mainWindow->reportEditor();
        // Every caller dereferences the result, so a missing editor stops the whole run.
        if (!editor)
            qFatal("新建报告 opened no report editor");
        return editor;
    }
    template <typename T> T* control(ReportEditor* editor, const char* name)
    {
        return child<T>(editor, name);
    }
    QLineEdit* box(ReportEditor* editor, const char* name) { return control<QLineEdit>(editor, name); }
    // The main window's status line; the editor's own status bar is read separately where the two
    // differ.
    QString statusText() const { return mainWindow->statusBar()->currentMessage(); }
    QString writePicture(const QString& name, const QColor& colour, const char* format = "BMP")
    {
        // A 64×48 picture of one colour, saved in env's folder; JPEG is asked for where a test can
        // accept colours that are not exact.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = env->path(name);
        picture.save(path, format);
        return path;
    }

    // A dictionary file with the rows given as {部位, 基本, 正常, 异常, 提示}; a null
    // QString leaves the column Null.
    void writeDictionary(const QList<QStringList>& rows)
    {
        // The dictionary is always Systemdoc.mdb in env's folder and starts empty, so
        // writeDictionary({}) gives a file with an empty part table.
        const QString path = env->path(QStringLiteral("Systemdoc.mdb"));
        VERIFY_SUCCEEDS(createPhraseDictionary(path));
        auto opened = PhraseDictionary::open(path);
        VERIFY_SUCCEEDS(opened);
        PhraseDictionary& dictionary = **opened;
        for (const QStringList& row : rows) {
            // row.value returns a null QString for a column the row lacks, so short rows are
            // allowed.
            const auto id = dictionary.addRow(row.value(0));
            VERIFY_SUCCEEDS(id);
            // For a null name the new row's part column is then set to Null through the cursor:
            // bookmark, edit, setValue, update, in that order.
            if (row.value(0).isNull()) {
                TableCursor& cursor = dictionary.cursor();
                VERIFY_SUCCEEDS(cursor.setBookmark(*id));
                VERIFY_SUCCEEDS(cursor.edit());
                VERIFY_SUCCEEDS(cursor.setValue(PartColumns::Name, QVariant()));
                VERIFY_SUCCEEDS(cursor.update());
            }
            // Column kind + 1 holds the phrases of PhraseKind(kind); a null entry writes nothing
            // and leaves that column Null, which 胆's impression column relies on.
            for (int kind = 0; kind < 4; ++kind) {
                if (!row.value(kind + 1).isNull())
                    VERIFY_SUCCEEDS(dictionary.setPhrases(*id, PhraseKind(kind), row.value(kind + 1)));
            }
        }
        // The setting is written last, so an editor opened later reads a complete dictionary.
        env->settings->write(SettingsKeys::Dictionary, path);
    }
    void writeLiverDictionary()
    {
        // Each phrase ends with ◣, and the pickers show one item per phrase: 肝's first column
        // gives 肝脏大小正常 and 包膜光整. The row with a null name never appears in the part picker, 肝脏
        // contains 肝, and 胆 has no impression phrases.
        writeDictionary({
            {QStringLiteral("肝"), QStringLiteral("肝脏大小正常◣包膜光整◣"), QStringLiteral("肝内回声均匀◣"),
             QStringLiteral("肝内见液性暗区◣"), QStringLiteral("肝囊肿◣脂肪肝◣")},
            {QString(), QStringLiteral("无名◣"), {}, {}, {}},
            {QStringLiteral("胆"), QStringLiteral("胆囊大小正常◣"), QStringLiteral("胆壁光滑◣"),
             QStringLiteral("胆囊内见强回声◣后伴声影◣"), QString()},
            {QStringLiteral("肝脏"), QStringLiteral("甲◣"), {}, {}, QStringLiteral("乙◣")},
        });
    }
    // Picks an item from a picker's list with the mouse, as the doctor does.
    void choose(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        // A missing item fails the test with its text instead of clicking some other row.
        QVERIFY2(index >= 0, qPrintable(text));
        // The item is clicked in the popup's viewport rather than set with setCurrentIndex;
        // onlyADeliberateChoiceInserts shows that moving the current item alone writes nothing.
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        // The popup opens and closes through the event loop, so both states are waited for.
        QTRY_VERIFY(list->isVisible());
        const QRect item = list->visualRect(combo->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTRY_VERIFY(!list->isVisible());
    }
    QStringList items(QComboBox* combo)
    {
        QStringList texts;
        // All item texts in list order, so a whole list can be compared at once.
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
        return texts;
    }
    // Finds a main window action by its object name.
    QAction* mainAction(const char* name) const { return child<QAction>(mainWindow.get(), name); }
    // An empty exam database the editor saves into.
    QString useExamDatabase()
    {
        // Creates an empty exam.mdb and points the ExamDatabase setting at it; with a database, a
        // new report's number becomes six digits such as 609001 rather than 609.
        const QString path = env->path(QStringLiteral("exam.mdb"));
        // The check runs in a lambda returning void, like the QVERIFY in openShownEditor, so that
        // it can sit in a function that returns a value.
        [&] { VERIFY_SUCCEEDS(createExamDatabase(path)); }();
        env->settings->write(SettingsKeys::ExamDatabase, path);
        return path;
    }
    QStringList storedNames(const QString& examPath)
    {
        QStringList names;
        [&] {
            // A new connection is opened each time, so the rows read are the ones stored and not
            // the editor's.
            auto exam = ExamDatabase::open(examPath);
            VERIFY_SUCCEEDS(exam);
            TableCursor& rows = (*exam)->records();
            VERIFY_SUCCEEDS(rows.moveFirst());
            while (!rows.atEnd()) {
                // The Name column of every row in table order; rows stored without a name come
                // back as empty strings.
                names.append(rows.value(ExamColumns::Name).toString());
                VERIFY_SUCCEEDS(rows.moveNext());
            }
        }();
        return names;
    }
    // The report in hand as the main window would draw it.
    QString drawnText(const QString& start)
    {
        // The page is drawn with the same titles, sub-title and number label the main window uses.
        RecordingSurface page(11906, 16838);
        drawReportPage(page, exam().report(), readReportPageTitles(*env->settings, 1, true),
                       {mainWindow->subTitle(), mainWindow->numberLabel()});
        // A text that was not drawn returns "(not drawn)", so a failed comparison shows a readable
        // value.
        const RecordingSurface::Item* item = page.findTextStarting(start);
        return item ? item->text : QStringLiteral("(not drawn)");
    }
    // One notch of the mouse wheel: towards the top of the list when up, else down.
    void wheel(QWidget* target, bool up)
    {
        // An angle delta of 120 is one notch in Qt; a positive one moves a combo box towards its
        // first item.
        const QPointF centre(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, up ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent straight to the widget, so it arrives whether or not the widget has the focus.
        QApplication::sendEvent(target, &event);
    }

    // The session's exam in hand, which the editor writes into as fields change.
    ExamInHand& exam() const { return env->session->exam(); }

    ReportEditor* openShownEditor()
    {
        // Mouse clicks, popups and focus changes need the window exposed first.
        ReportEditor* editor = openEditor();
        editor->show();
        // QVERIFY returns from the function it is in, so it sits in a void lambda here; a failed
        // wait is recorded and the editor is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(editor)); }();
        return editor;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    void init()
    {
        env = std::make_unique<TestEnvironment>();
        // Set before the main window is built, so the first editor sees this date; exam numbers
        // like 609 and ages counted to 2002 follow from it.
        env->session->startupDate = QDate(2002, 6, 9);
        mainWindow = std::make_unique<MainWindow>(*env->session);
    }
    void cleanup()
    {
        // The main window goes first, because it was built on env's session.
        mainWindow.reset();
        env.reset();
    }

    void controlsAndLimits()
    {
        ReportEditor* editor = openEditor();
        QCOMPARE(editor->windowTitle(), QStringLiteral("报告设计"));
        QVERIFY(editor->isWindow());
        const QStringList groups{QStringLiteral("被检查人情况"),   QStringLiteral("检查部位"),
                                 QStringLiteral("图像特征"),       QStringLiteral("超声提示"),
                                 QStringLiteral("医师"),           QStringLiteral("结果"),
                                 QStringLiteral("诊断收费（元）"), QStringLiteral("超声图片")};
        QStringList captions;
        // Only containment is checked, so an extra group or another order still passes.
        for (const QGroupBox* group : editor->findChildren<QGroupBox*>())
            captions.append(group->title());
        for (const QString& caption : groups)
            QVERIFY2(captions.contains(caption), qPrintable(caption));

        // The age takes at most 3 characters and each number box at most 9.
        QCOMPARE(box(editor, "Agetext")->maxLength(), 3);
        for (const char* name : {"zhuyuan", "bed_", "index_", "inold_"})
            QCOMPARE(box(editor, name)->maxLength(), 9);
        QVERIFY(box(editor, "edate")->isReadOnly());
        // The age slider runs from 1 to 100 and starts at 1, the same as the default age.
        QScrollBar* slider = control<QScrollBar>(editor, "HScroll1");
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), 1);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->value(), 1);

        // All three text boxes share one look: cyan text on green in 宋体 14.25 pt.
        for (const char* name : {"Text1", "Text2", "Text3"}) {
            QPlainTextEdit* text = control<QPlainTextEdit>(editor, name);
            QCOMPARE(text->palette().color(QPalette::Text), QColor(0, 255, 255));
            QCOMPARE(text->palette().color(QPalette::Base), QColor(0, 128, 0));
            QCOMPARE(text->font().family(), QStringLiteral("宋体"));
            QCOMPARE(text->font().pointSizeF(), 14.25);
        }
        QCOMPARE(control<QPlainTextEdit>(editor, "Text1")->placeholderText(),
                 QStringLiteral("此处输入检查部位"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->placeholderText(),
                 QStringLiteral("此处输入图像特征"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text3")->placeholderText(),
                 QStringLiteral("此处输入超声提示"));
        // The three phrase pickers share blue text on pale green in 宋体 12 pt.
        for (const char* name : {"part1", "typicality", "impression"}) {
            QComboBox* picker = control<QComboBox>(editor, name);
            QCOMPARE(picker->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
            QCOMPARE(picker->palette().color(QPalette::Button), QColor(192, 255, 192));
            QCOMPARE(picker->font().family(), QStringLiteral("宋体"));
            QCOMPARE(picker->font().pointSizeF(), 12.0);
        }

        QCOMPARE(editor->saveAction()->text(), QStringLiteral("保存"));
        QCOMPARE(editor->saveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(editor->previewAction()->text(), QStringLiteral("预览"));
        QCOMPARE(editor->captureAction()->text(), QStringLiteral("采集图像"));
        QCOMPARE(editor->timesAction()->text(), QStringLiteral("乘号"));
        QCOMPARE(editor->timesAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
        QStringList menus;
        for (const QAction* menu : editor->menuBar()->actions())
            menus.append(menu->text());
        // Exactly two top-level menus, in this order.
        QCOMPARE(menus, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("插入(&I)")}));
    }

    void newReportDefaults()
    {
        // Each list entry in the settings is one key; two examining doctors give two items, and
        // the first is preselected.
        env->settings->write(SettingsKeys::ExaminingDoctors.key(0), QStringLiteral("王医生"));
        env->settings->write(SettingsKeys::ExaminingDoctors.key(1), QStringLiteral("赵医生"));
        env->settings->write(SettingsKeys::Departments.key(0), QStringLiteral("内科"));
        // The previous patient's report, saved.
        ReportForm previous;
        previous.patientName = QStringLiteral("上一位");
        // The previous report is marked saved and has a picture in slot 2, so the new report must
        // neither ask about it nor keep its picture.
        exam().fillFromEditor(previous);
        exam().setPicture(2, QStringLiteral("/old/patient.bmp"));
        exam().markSaved(1);

        ReportEditor* editor = openEditor();
        // The day's number (no exam database here gives a running number); a date is no
        // outpatient or inpatient number.
        QCOMPARE(box(editor, "index_")->text(), QStringLiteral("609"));
        for (const char* name : {"inold_", "zhuyuan"})
            QCOMPARE(box(editor, name)->text(), QString());
        // The birth date defaults to the visit date in the zero-padded 年月日 form, while the visit
        // date box has no leading zeros.
        QCOMPARE(box(editor, "old_")->text(), QStringLiteral("2002年06月09日"));
        QCOMPARE(box(editor, "edate")->text(), QStringLiteral("2002年6月9日"));
        // The default age is 1, which matches the slider's start.
        QCOMPARE(box(editor, "Agetext")->text(), QStringLiteral("1"));
        QCOMPARE(box(editor, "name_")->text(), QString());
        QComboBox* sex = control<QComboBox>(editor, "xblist");
        QCOMPARE(sex->currentText(), QStringLiteral("男"));
        QCOMPARE(sex->count(), 2);
        QCOMPARE(sex->itemText(1), QStringLiteral("女"));
        QComboBox* doctors = control<QComboBox>(editor, "jclist");
        QCOMPARE(doctors->count(), 2);
        QCOMPARE(doctors->currentText(), QStringLiteral("王医生"));
        QCOMPARE(control<QComboBox>(editor, "hospitalpart")->currentText(), QStringLiteral("内科"));
        // No referring doctors were written to the settings, so that list stays empty.
        QCOMPARE(control<QComboBox>(editor, "sjlist")->count(), 0);
        QVERIFY(control<QRadioButton>(editor, "Option1")->isChecked());
        QVERIFY(control<QRadioButton>(editor, "Optionj")->isChecked());
        QCOMPARE(box(editor, "Text4")->text(), QString());
        // The new patient does not inherit the previous patient's pictures.
        for (int slot = 1; slot <= 4; ++slot)
            QVERIFY(exam().picture(slot).isEmpty());
        // A fresh report has nothing unsaved, so closing it at once would not ask.
        QVERIFY(!exam().hasUnsavedChanges());
    }

    void reopenedReport()
    {
        StoredExam stored;
        ReportForm& form = stored.form;
        form.patientName = QStringLiteral("张三");
        form.sex = QStringLiteral("女");
        form.birthDateText = QStringLiteral("1970年05月01日");
        form.examDateText = QStringLiteral("2001年12月14日");
        form.bedNo = QStringLiteral("12");
        form.examNo = QStringLiteral("1214");
        form.outpatientNo = QStringLiteral("77");
        form.inpatientNo = QStringLiteral("88");
        form.examPart = QStringLiteral("肝、胆");
        form.findings = QStringLiteral("肝：\n胆：");
        form.impression = QStringLiteral(" 1.甲。\n");
        form.examDoctor = QStringLiteral("王医生");
        form.referringDoctor = QStringLiteral("李医生");
        form.department = QStringLiteral("外科");
        form.fee = QStringLiteral("45.5");
        form.negative = false;
        stored.pictures[0] = QStringLiteral("/kept.bmp");
        stored.row = 7;
        // reopen loads a stored report with its row and pictures; showReportEditor then shows it,
        // where 新建报告 would start a blank report.
        exam().reopen(stored);

        mainWindow->showReportEditor();
        ReportEditor* editor = mainWindow->reportEditor();
        QVERIFY(editor);
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三"));
        QCOMPARE(control<QComboBox>(editor, "xblist")->currentText(), QStringLiteral("女"));
        QCOMPARE(box(editor, "old_")->text(), QStringLiteral("1970年05月01日"));
        QCOMPARE(box(editor, "edate")->text(), QStringLiteral("2001年12月14日"));
        // The age that belongs to the birth date on the visit date.
        QCOMPARE(box(editor, "Agetext")->text(), QStringLiteral("31"));
        QCOMPARE(box(editor, "bed_")->text(), QStringLiteral("12"));
        QCOMPARE(box(editor, "index_")->text(), QStringLiteral("1214"));
        // inold_ shows the outpatient number and zhuyuan the inpatient number.
        QCOMPARE(box(editor, "inold_")->text(), QStringLiteral("77"));
        QCOMPARE(box(editor, "zhuyuan")->text(), QStringLiteral("88"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(), QStringLiteral("肝：\n胆："));
        QCOMPARE(control<QComboBox>(editor, "jclist")->currentText(), QStringLiteral("王医生"));
        QCOMPARE(control<QComboBox>(editor, "sjlist")->currentText(), QStringLiteral("李医生"));
        QCOMPARE(control<QComboBox>(editor, "hospitalpart")->currentText(), QStringLiteral("外科"));
        QCOMPARE(box(editor, "Text4")->text(), QStringLiteral("45.5"));
        // A report stored as not negative comes back with Option2 checked.
        QVERIFY(control<QRadioButton>(editor, "Option2")->isChecked());
        // pictures[0] is picture slot 1, because the stored array counts from 0 and the slots
        // count from 1.
        QCOMPARE(exam().picture(1), QStringLiteral("/kept.bmp"));
        QVERIFY(!exam().hasUnsavedChanges());
    }

    void showingAgainKeepsContents()
    {
        ReportEditor* editor = openEditor();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        // 报告设计 on an open editor shows that same editor with what was typed, and asks nothing.
        child<QAction>(mainWindow.get(), "design")->trigger();
        QCOMPARE(mainWindow->reportEditor(), editor);
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三"));
        QVERIFY(child<QAction>(mainWindow.get(), "review")->isEnabled());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void partPickerFromDictionary()
    {
        writeLiverDictionary();
        ReportEditor* editor = openEditor();
        QComboBox* parts = control<QComboBox>(editor, "part1");
        // The parts appear in table order, without the row that has a null name, and the first one
        // is preselected.
        QCOMPARE(items(parts),
                 (QStringList{QStringLiteral("肝"), QStringLiteral("胆"), QStringLiteral("肝脏")}));
        QCOMPARE(parts->currentText(), QStringLiteral("肝"));
        // The findings picker stays empty until a part is actually chosen.
        QCOMPARE(control<QComboBox>(editor, "typicality")->count(), 0);
    }

    void partPickerEmpty_data()
    {
        QTest::addColumn<bool>("withFile");
        // Both rows end with an empty part picker: either the setting is never written, or the
        // file holds no parts.
        QTest::newRow("no dictionary path") << false;
        QTest::newRow("empty part table") << true;
    }
    void partPickerEmpty()
    {
        QFETCH(bool, withFile);
        if (withFile)
            writeDictionary({});
        ReportEditor* editor = openShownEditor();
        QComboBox* parts = control<QComboBox>(editor, "part1");
        QCOMPARE(parts->count(), 0);
        QCOMPARE(parts->currentText(), QString());
        // A kind click without a part writes nothing.
        QTest::mouseClick(control<QRadioButton>(editor, "Optiony"), Qt::LeftButton);
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(), QString());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    // A dictionary that cannot be read is named when the editor opens, not taken for an
    // empty one.
    void unusableDictionaryIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Each row pairs a way of spoiling the dictionary with the reason the message must name.
        QTest::newRow("no database") << QStringLiteral("foreign") << QStringLiteral("不是本系统的数据库");
        QTest::newRow("locked by another program")
            << QStringLiteral("locked") << QStringLiteral("正被其他程序使用");
        // 检查数据库 checks the exam database: the advice is the dictionary's own.
        QTest::newRow("part table damaged")
            << QStringLiteral("damaged") << QStringLiteral("用户辞典文件已经损坏");
    }
    void unusableDictionaryIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = env->path(QStringLiteral("Systemdoc.mdb"));
        // The holder lives to the end of the test, so its exclusive transaction is still open
        // while the editor opens the dictionary.
        SqlDatabase holder;
        if (kind == QLatin1String("locked")) {
            writeLiverDictionary();
            VERIFY_SUCCEEDS(holder.open(path));
            VERIFY_SUCCEEDS(holder.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        } else if (kind == QLatin1String("damaged")) {
            writeLiverDictionary();
            // pageOf gives the file offset of the part table's page; a negative offset, or a file
            // that cannot be opened or seeked, fails the check before any byte is written.
            const qint64 offset = DatabaseDamage::pageOf(path, PartColumns::Table).first;
            QFile file(path);
            QVERIFY(offset >= 0 && file.open(QIODevice::ReadWrite) && file.seek(offset));
            QCOMPARE(file.write(QByteArray(1, '\0')), 1); // no valid page type
        } else {
            // Here the file is no database at all; writeLiverDictionary is not called, so the
            // setting is written directly.
            env->settings->write(SettingsKeys::Dictionary,
                                 env->touch(QStringLiteral("Systemdoc.mdb"), QByteArray(4096, '\x5a')));
        }
        ReportEditor* editor = openEditor();
        QCOMPARE(control<QComboBox>(editor, "part1")->count(), 0);
        // Exactly one message comes when the editor opens: it starts with the fixed heading and
        // holds both the reason and the dictionary's path.
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString text = env->dialogs.messages.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("常用语词典无法使用")) && text.contains(reason),
                 qPrintable(text));
        QVERIFY2(text.contains(path), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("检查数据库")), qPrintable(text));
    }

    void choosingParts()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        QComboBox* parts = control<QComboBox>(editor, "part1");
        QPlainTextEdit* examPart = control<QPlainTextEdit>(editor, "Text1");
        QPlainTextEdit* findings = control<QPlainTextEdit>(editor, "Text2");
        QComboBox* findingsPicker = control<QComboBox>(editor, "typicality");
        QComboBox* impressionPicker = control<QComboBox>(editor, "impression");

        choose(parts, QStringLiteral("肝"));
        // Choosing 肝 lists its phrases, first one current, and its impression phrases in the other
        // picker.
        QCOMPARE(items(findingsPicker),
                 (QStringList{QStringLiteral("肝脏大小正常"), QStringLiteral("包膜光整")}));
        QCOMPARE(findingsPicker->currentText(), QStringLiteral("肝脏大小正常"));
        QCOMPARE(items(impressionPicker), (QStringList{QStringLiteral("肝囊肿"), QStringLiteral("脂肪肝")}));
        choose(parts, QStringLiteral("胆"));
        // A second part is joined with 、 in the part box and starts its own "胆：" paragraph in the
        // findings box.
        QCOMPARE(examPart->toPlainText(), QStringLiteral("肝、胆"));
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝：\n胆："));
        // The caret is left at the end of the findings, so typing goes on after "胆：".
        QCOMPARE(findings->textCursor().position(), findings->toPlainText().size());
        QCOMPARE(items(findingsPicker), QStringList{QStringLiteral("胆囊大小正常")});
        // 胆 has a Null impression column: the impression picker is empty.
        QCOMPARE(impressionPicker->count(), 0);
        QCOMPARE(impressionPicker->currentText(), QString());

        // Choosing 肝 again changes neither text.
        choose(parts, QStringLiteral("肝"));
        QCOMPARE(examPart->toPlainText(), QStringLiteral("肝、胆"));
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝：\n胆："));

        // Switching the kind refills the findings picker for the chosen part only.
        choose(parts, QStringLiteral("胆"));
        // The kind buttons choose the phrase column for the current part: Optiony lists 胆's third
        // column, Optionz its second; neither text changes.
        QTest::mouseClick(control<QRadioButton>(editor, "Optiony"), Qt::LeftButton);
        QCOMPARE(items(findingsPicker),
                 (QStringList{QStringLiteral("胆囊内见强回声"), QStringLiteral("后伴声影")}));
        QTest::mouseClick(control<QRadioButton>(editor, "Optionz"), Qt::LeftButton);
        QCOMPARE(items(findingsPicker), QStringList{QStringLiteral("胆壁光滑")});
        QCOMPARE(examPart->toPlainText(), QStringLiteral("肝、胆"));
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝：\n胆："));
    }

    void partContainedInLongerName()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        // 肝脏 is in both texts first, and the expected texts show that choosing 肝 afterwards adds
        // nothing to either.
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝脏"));
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text1")->toPlainText(), QStringLiteral("肝脏"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(), QStringLiteral("肝脏："));
    }

    void findingsPhraseAtCaret()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝"));
        QPlainTextEdit* findings = control<QPlainTextEdit>(editor, "Text2");
        QComboBox* picker = control<QComboBox>(editor, "typicality");
        // The phrase goes in at the caret, which choosing 肝 left after "肝：".
        choose(picker, QStringLiteral("包膜光整"));
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝：包膜光整"));
        // The picker's tooltip shows the phrase chosen last, and the focus returns to the findings
        // box so typing can go on.
        QCOMPARE(picker->toolTip(), QStringLiteral("包膜光整"));
        QTRY_VERIFY(findings->hasFocus());
        // In place of a selection.
        QTextCursor cursor = findings->textCursor();
        // Characters 2 to 4 of "肝：包膜光整" are 包膜; replacing them with 肝脏大小正常 gives "肝：肝脏大小正常光整".
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        findings->setTextCursor(cursor);
        choose(picker, QStringLiteral("肝脏大小正常"));
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝：肝脏大小正常光整"));
    }

    // Choosing a part again after another one: its phrase goes into its own paragraph.
    void phraseJoinsItsPartsParagraph()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        QComboBox* parts = control<QComboBox>(editor, "part1");
        QComboBox* picker = control<QComboBox>(editor, "typicality");
        choose(parts, QStringLiteral("肝"));
        choose(picker, QStringLiteral("包膜光整"));
        choose(parts, QStringLiteral("胆"));
        // Choosing 肝 again moves the caret to the end of the 肝 paragraph, so the next phrase lands
        // before "\n胆：" and not at the end.
        choose(parts, QStringLiteral("肝"));
        choose(picker, QStringLiteral("肝脏大小正常"));
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(),
                 QStringLiteral("肝：包膜光整肝脏大小正常\n胆："));
    }

    // A quick second click where a phrase was just chosen meets the box, not that phrase
    // again: each list drops below (or above) its box instead of over it.
    void phraseListsOpenBesideTheirBox()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝"));
        for (const char* name : {"part1", "typicality", "impression"}) {
            QComboBox* picker = control<QComboBox>(editor, name);
            // The last item is made current first, so a popup that lined its current item up with
            // the box would cover the box's centre.
            picker->setCurrentIndex(picker->count() - 1);
            picker->showPopup();
            // The popup's own window is used, because its geometry is in screen coordinates like
            // box.
            QWidget* list = picker->view()->window();
            QTRY_VERIFY(list->isVisible());
            const QRect box(picker->mapToGlobal(QPoint(0, 0)), picker->size());
            QVERIFY2(!list->geometry().contains(box.center()), name);
            picker->hidePopup();
            QTRY_VERIFY(!list->isVisible());
        }
    }

    void impressionItems()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝"));
        QComboBox* picker = control<QComboBox>(editor, "impression");
        QPlainTextEdit* impression = control<QPlainTextEdit>(editor, "Text3");
        // Each pick adds a line " n.phrase。\n" with n counting up; the same phrase may be added
        // twice.
        choose(picker, QStringLiteral("肝囊肿"));
        choose(picker, QStringLiteral("脂肪肝"));
        choose(picker, QStringLiteral("肝囊肿"));
        QCOMPARE(impression->toPlainText(), QStringLiteral(" 1.肝囊肿。\n 2.脂肪肝。\n 3.肝囊肿。\n"));
        QCOMPARE(picker->toolTip(), QStringLiteral("肝囊肿"));
        QTRY_VERIFY(impression->hasFocus());
        // The doctor deletes item 1 with the keyboard; the next pick is 1 again, at the end.
        impression->moveCursor(QTextCursor::Start);
        // From the start of the text, Shift+Down selects the first line with its line break, and
        // Delete removes it.
        QTest::keyClick(impression, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(impression, Qt::Key_Delete);
        QCOMPARE(impression->toPlainText(), QStringLiteral(" 2.脂肪肝。\n 3.肝囊肿。\n"));
        // With items 2 and 3 left, the next item is numbered 1: the number does not come from the
        // count of items, which would give 3.
        choose(picker, QStringLiteral("脂肪肝"));
        QCOMPARE(impression->toPlainText(), QStringLiteral(" 2.脂肪肝。\n 3.肝囊肿。\n 1.脂肪肝。\n"));
    }

    void saveFromTheWindow()
    {
        writeLiverDictionary();
        const QString examPath = env->path(QStringLiteral("exam.mdb"));
        VERIFY_SUCCEEDS(createExamDatabase(examPath));
        env->settings->write(SettingsKeys::ExamDatabase, examPath);
        ReportEditor* editor = openShownEditor();
        // The six-digit number appears only after the editor opens, so it is waited for; 609001 is
        // the first number of 9 June.
        QTRY_COMPARE(box(editor, "index_")->text(), QStringLiteral("609001"));
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        choose(control<QComboBox>(editor, "part1"), QStringLiteral("肝"));
        choose(control<QComboBox>(editor, "typicality"), QStringLiteral("包膜光整"));
        choose(control<QComboBox>(editor, "impression"), QStringLiteral("脂肪肝"));
        QTest::mouseClick(control<QRadioButton>(editor, "Option2"), Qt::LeftButton);
        QTest::keyClicks(box(editor, "Text4"), QStringLiteral("12.5"));
        // Ctrl+S is sent to the editor window, so the save goes through the shortcut as a key
        // press.
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);

        auto stored = ExamDatabase::open(examPath);
        VERIFY_SUCCEEDS(stored);
        TableCursor& rows = (*stored)->records();
        VERIFY_SUCCEEDS(rows.moveFirst());
        QVERIFY(!rows.atEnd());
        QCOMPARE(rows.value(ExamColumns::Name).toString(), QStringLiteral("张三"));
        QCOMPARE(rows.value(ExamColumns::Part).toString(), QStringLiteral("肝"));
        QCOMPARE(rows.value(ExamColumns::Findings).toString(), QStringLiteral("肝：包膜光整"));
        QCOMPARE(rows.value(ExamColumns::Impression).toString(), QStringLiteral(" 1.脂肪肝。\n"));
        QCOMPARE(rows.value(ExamColumns::ExamNo).toInt(), 609001);
        // The birth date was never touched, so the default, the visit date, is stored as a date.
        QCOMPARE(rows.value(ExamColumns::BirthDate).toDate(), QDate(2002, 6, 9));
        // Option2 is stored as 阳性 and the typed fee as a number.
        QCOMPARE(rows.value(ExamColumns::Result).toString(), QStringLiteral("阳性"));
        QCOMPARE(rows.value(ExamColumns::Fee).toFloat(), 12.5f);
        // One save gives exactly one row.
        VERIFY_SUCCEEDS(rows.moveNext());
        QVERIFY(rows.atEnd());
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(editor->statusBar()->currentMessage(), QStringLiteral("报告已保存"));
        QCOMPARE(exam().storedReport()->result, QStringLiteral("阳性"));
        QVERIFY(!exam().hasUnsavedChanges());
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三")); // the editor keeps its texts
    }

    // A 1024x768 screen less a title bar and a panel: every control stays visible.
    void fitsASmallScreen()
    {
        ReportEditor* editor = openShownEditor();
        // The smallest size the layout allows, taking the larger of the hint and any set minimum,
        // must fit in 1000×700.
        const QSize smallest = editor->minimumSizeHint().expandedTo(editor->minimumSize());
        QVERIFY2(smallest.width() <= 1000 && smallest.height() <= 700,
                 qPrintable(QStringLiteral("%1x%2").arg(smallest.width()).arg(smallest.height())));
        editor->resize(1000, 700);
        // Lets the layout take the new size before the controls' geometry is read.
        QCoreApplication::processEvents();
        for (const char* name : {"pic4", "Text4", "sjlist", "Option2", "old_", "inold_", "Text3"}) {
            auto* control = child<QWidget>(editor, name);
            // Each control's rectangle, in editor coordinates, must lie wholly inside the editor.
            const QRect shown(control->mapTo(editor, QPoint(0, 0)), control->size());
            QVERIFY2(editor->rect().contains(shown), name);
        }
    }

    // A screen reader hears each field's own label, not the group's caption.
    void fieldsCarryTheirLabels()
    {
        ReportEditor* editor = openShownEditor();
        const QList<std::pair<const char*, QString>> expected{
            {"name_", u"姓名"_qs},           {"xblist", u"性别"_qs},     {"Agetext", u"年龄"_qs},
            {"old_", u"出生日期"_qs},        {"zhuyuan", u"住院号"_qs},  {"bed_", u"床号"_qs},
            {"index_", u"Ｂ超号"_qs},        {"inold_", u"门诊号"_qs},   {"edate", u"就诊日期"_qs},
            {"hospitalpart", u"科别"_qs},    {"Text1", u"检查部位"_qs},  {"Text2", u"图像特征"_qs},
            {"Text3", u"超声提示"_qs},       {"jclist", u"检查医师"_qs}, {"sjlist", u"送检医师"_qs},
            {"Text4", u"诊断收费（元）"_qs}, {"pic4", u"超声图片"_qs}};
        // Every listed control must carry its own accessible name.
        for (const auto& [name, label] : expected)
            QCOMPARE(control<QWidget>(editor, name)->accessibleName(), label);
    }

    void failedSaveKeepsEverythingTyped()
    {
        // The setting names a file that is never created, so the save must fail.
        env->settings->write(SettingsKeys::ExamDatabase, env->path(QStringLiteral("gone.mdb")));
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("李四"));
        typeText(control<QPlainTextEdit>(editor, "Text2"), QStringLiteral("肝：回声均匀"));
        QLineEdit* birth = box(editor, "old_");
        const ReportForm before = editor->form();
        editor->saveAction()->trigger();
        QCOMPARE(env->dialogs.messages.size(), 1);
        // The one message names the missing file; every typed field is kept, and no file is
        // created at that path.
        QVERIFY(env->dialogs.messages.first().text.contains(QStringLiteral("gone.mdb")));
        const ReportForm after = editor->form();
        QCOMPARE(after.patientName, before.patientName);
        QCOMPARE(after.findings, QStringLiteral("肝：回声均匀"));
        QCOMPARE(birth->text(), before.birthDateText);
        QVERIFY(!QFile::exists(env->path(QStringLiteral("gone.mdb"))));
    }

    void previewShowsWhatIsTyped()
    {
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("王五"));
        // Preview closes the editor and deletes it; the deletion is waited for through the
        // destroyed signal.
        QSignalSpy closed(editor, &QObject::destroyed);
        editor->previewAction()->trigger();
        QTRY_COMPARE(closed.size(), 1);
        // What was typed reaches the exam in hand before the editor goes.
        QCOMPARE(exam().form().patientName, QStringLiteral("王五"));
        // The main window then shows one preview page, with closeview enabled and review disabled.
        QCOMPARE(mainWindow->output().ratio(), 0.75f);
        QCOMPARE(mainWindow->previewPages().count(), 1);
        QVERIFY(child<QAction>(mainWindow.get(), "closeview")->isEnabled());
        QVERIFY(!child<QAction>(mainWindow.get(), "review")->isEnabled());
    }

    void fileMessageDoesNotReturnForEver()
    {
        // Getting the activation back from the file message must not draw (and ask) again.
        ActivatingDialogs dialogs;
        // A separate Session with ActivatingDialogs and env's settings and clock, because only
        // those dialogs move the activation as a message box would.
        Session session(*env->settings, dialogs, env->clock);
        session.startupDate = QDate(2002, 6, 9);
        // Slot 4 names a missing file, so each drawing of the pictures raises one message.
        session.exam().setPicture(4, env->path(QStringLiteral("gone.bmp")));
        MainWindow frame(session);
        frame.show();
        // Opening the editor draws once; the message takes the activation and hands it back, and
        // that return must not draw again.
        frame.showReportEditor();
        ReportEditor* editor = frame.reportEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // What is checked is that nothing more happens, which no QTRY_ can wait for: the
        // window system gets time to hand the activation back once more.
        QTest::qWait(kSettleTime);
        QCOMPARE(dialogs.texts.size(), 1);
        // A real return to the editor draws again.
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTRY_COMPARE(dialogs.texts.size(), 2);
        QTest::qWait(kSettleTime);
        QCOMPARE(dialogs.texts.size(), 2);
        // Any failed activation wait inside the dialogs would make the counts above meaningless.
        QVERIFY(!dialogs.activationFailed);
    }

    void ageRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("birthDate");
        QTest::addColumn<int>("sliderMaximum");
        // Anything that is no positive age becomes 1, with the birth date one year before the
        // visit; 45 gives 2002 − 45 = 1957, and 120 raises the slider maximum from 100 to 120.
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("1")
                              << QStringLiteral("2001年06月09日") << 100;
        QTest::newRow("negative") << QStringLiteral("-3") << QStringLiteral("1")
                                  << QStringLiteral("2001年06月09日") << 100;
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("1")
                                 << QStringLiteral("2001年06月09日") << 100;
        QTest::newRow("cleared") << QString() << QStringLiteral("1") << QStringLiteral("2001年06月09日")
                                 << 100;
        QTest::newRow("forty five") << QStringLiteral("45") << QStringLiteral("45")
                                    << QStringLiteral("1957年06月09日") << 100;
        QTest::newRow("120") << QStringLiteral("120") << QStringLiteral("120")
                             << QStringLiteral("1882年06月09日") << 120;
    }
    void ageRule()
    {
        QFETCH(QString, typed);
        ReportEditor* editor = openEditor();
        QLineEdit* age = box(editor, "Agetext");
        // Starting from 30 makes every row a real change.
        age->setText(QStringLiteral("30"));
        // Pasted over the whole text, as one change.
        age->selectAll();
        age->insert(typed);
        // For the cleared row a Backspace is also sent to the emptied box.
        if (typed.isEmpty())
            QTest::keyClick(age, Qt::Key_Backspace);
        QTEST(age->text(), "age");
        QTEST(box(editor, "old_")->text(), "birthDate");
        QScrollBar* slider = control<QScrollBar>(editor, "HScroll1");
        QTEST(slider->maximum(), "sliderMaximum");
        // The slider always follows the age shown, e.g. 45 gives 45.
        QCOMPARE(slider->value(), age->text().toInt());
    }

    // A typed birth date shows its age on the visit date; the date stays as typed.
    void typedBirthDateShowsItsAge()
    {
        ReportEditor* editor = openShownEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QLineEdit* birth = box(editor, "old_");
        birth->setFocus();
        QTRY_VERIFY(birth->hasFocus());
        // With the caret at the start, the eight digits fill the date box and show as 1979年06月10日.
        birth->home(false);
        QTest::keyClicks(birth, QStringLiteral("19790610"));
        QCOMPARE(birth->text(), QStringLiteral("1979年06月10日"));
        // On 9 June 2002 the 10 June birthday is one day away, so the 23rd year is not yet
        // reached: 22.
        QCOMPARE(box(editor, "Agetext")->text(), QStringLiteral("22")); // the visit is on 9 June 2002
        QCOMPARE(control<QScrollBar>(editor, "HScroll1")->value(), 22);
    }

    void ageTypedKeyByKey()
    {
        // An emptied box waits for the doctor's digits; what is no age becomes 1 when
        // the box is left; beyond 150 is refused.
        ReportEditor* editor = openShownEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QLineEdit* age = box(editor, "Agetext");
        QLineEdit* birth = box(editor, "old_");
        QScrollBar* slider = control<QScrollBar>(editor, "HScroll1");
        age->setFocus();
        QTRY_VERIFY(age->hasFocus());
        age->end(false);
        // With the caret after the default 1, one Backspace empties the box, and it stays empty
        // while it has the focus.
        QTest::keyClick(age, Qt::Key_Backspace);
        QCOMPARE(age->text(), QString());
        // Each accepted key rewrites the birth date: 45 gives 2002 − 45 = 1957.
        QTest::keyClicks(age, QStringLiteral("45"));
        QCOMPARE(age->text(), QStringLiteral("45"));
        QCOMPARE(birth->text(), QStringLiteral("1957年06月09日"));
        QCOMPARE(slider->value(), 45);

        age->selectAll();
        QTest::keyClicks(age, QStringLiteral("abc"));
        // Letters stay in the box while it has the focus, and the birth date is left as it was.
        QCOMPARE(age->text(), QStringLiteral("abc"));
        QCOMPARE(birth->text(), QStringLiteral("1957年06月09日"));
        // Leaving the box turns what is no age into 1, and the birth date becomes 2001年06月09日.
        box(editor, "zhuyuan")->setFocus();
        QTRY_COMPARE(age->text(), QStringLiteral("1"));
        QCOMPARE(birth->text(), QStringLiteral("2001年06月09日"));

        age->setFocus();
        QTRY_VERIFY(age->hasFocus());
        age->selectAll();
        // 1 and 15 are accepted (15 gives 1987); the third key would make 151, so it is refused
        // with one warning.
        QTest::keyClicks(age, QStringLiteral("151"));
        QCOMPARE(env->dialogs.messageTexts(), QStringList{QStringLiteral("年龄不能超过150岁。")});
        QCOMPARE(env->dialogs.messages.first().icon, UserDialogs::Icon::Warning);
        QCOMPARE(age->text(), QStringLiteral("15")); // the age accepted last
        QCOMPARE(birth->text(), QStringLiteral("1987年06月09日"));
        age->selectAll();
        // 150 is still allowed: the slider maximum grows to 150, the birth date becomes
        // 1852年06月09日, and no new message comes.
        QTest::keyClicks(age, QStringLiteral("150"));
        QCOMPARE(slider->maximum(), 150);
        QCOMPARE(birth->text(), QStringLiteral("1852年06月09日"));
        QCOMPARE(env->dialogs.messages.size(), 1);
    }

    void sliderSetsAge()
    {
        ReportEditor* editor = openEditor();
        QScrollBar* slider = control<QScrollBar>(editor, "HScroll1");
        // Two single steps from 1 give 3, so the birth date is 2002 − 3 = 1999.
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(box(editor, "Agetext")->text(), QStringLiteral("3"));
        QCOMPARE(box(editor, "old_")->text(), QStringLiteral("1999年06月09日"));
        // The slider's maximum is 100 here, so moving it to the end sets the age to 100.
        slider->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(box(editor, "Agetext")->text(), QStringLiteral("100"));
    }

    void caretRules()
    {
        ReportEditor* editor = openEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QLineEdit* age = box(editor, "Agetext");
        age->setText(QStringLiteral("45"));
        // A click in the age box selects the whole age, so the next key replaces it.
        QTest::mouseClick(age, Qt::LeftButton, {}, QPoint(2, age->height() / 2));
        QTRY_COMPARE(age->selectedText(), QStringLiteral("45"));

        for (const char* name : {"bed_", "index_", "zhuyuan"}) {
            QLineEdit* number = box(editor, name);
            number->setText(QStringLiteral("1214"));
            // In the number boxes a click puts the caret at the end, 4 for "1214", with nothing
            // selected.
            QTest::mouseClick(number, Qt::LeftButton, {}, QPoint(2, number->height() / 2));
            QTRY_COMPARE(number->cursorPosition(), 4);
            QVERIFY(!number->hasSelectedText());
        }
        // Tabbing in would select everything; the caret goes to the end instead.
        QLineEdit* examNo = box(editor, "index_");
        box(editor, "bed_")->setFocus();
        examNo->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!examNo->hasSelectedText());
        QCOMPARE(examNo->cursorPosition(), 4);

        QLineEdit* outpatient = box(editor, "inold_");
        outpatient->setText(QStringLiteral("609"));
        outpatient->setFocus();
        // Typing 5 at the start gives "5609", and the caret ends at 4, the end, not at 1 after the
        // digit.
        outpatient->setCursorPosition(0);
        QTest::keyClick(outpatient, Qt::Key_5);
        QCOMPARE(outpatient->text(), QStringLiteral("5609"));
        QCOMPARE(outpatient->cursorPosition(), 4);
    }

    void timesSign()
    {
        ReportEditor* editor = openEditor();
        QPlainTextEdit* findings = control<QPlainTextEdit>(editor, "Text2");
        findings->setPlainText(QStringLiteral("大小3.2cm2.1cm"));
        QTextCursor cursor = findings->textCursor();
        // Position 7 follows 大小3.2cm, so × lands between the two sizes.
        cursor.setPosition(7);
        findings->setTextCursor(cursor);
        editor->timesAction()->trigger();
        QCOMPARE(findings->toPlainText(), QStringLiteral("大小3.2cm×2.1cm"));
        // A selection is replaced.
        cursor.setPosition(2);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        findings->setTextCursor(cursor);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        findings->setFocus();
        QTest::keyClick(findings, Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(findings->toPlainText(), QStringLiteral("大小×cm×2.1cm"));
    }

    void examInHandIsWhatTheEditorShows()
    {
        // Every field goes into the exam in hand as it is typed: the result and the fee
        // as much as the texts.
        ReportEditor* editor = openEditor();
        exam().setPicture(3, QStringLiteral("/slot3.bmp"));
        mainWindow->setStatusText(QStringLiteral("正在载入图片1："));
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        typeText(control<QComboBox>(editor, "sjlist"), QStringLiteral("李医生"));
        typeText(control<QPlainTextEdit>(editor, "Text3"), QStringLiteral("未见异常"));
        box(editor, "old_")->setText(QStringLiteral("1970年05月01日"));
        control<QRadioButton>(editor, "Option2")->click();
        typeText(box(editor, "Text4"), QStringLiteral("80"));
        // An age typed after the birth date rewrites that date: 32 on 9 June 2002 gives 9 June
        // 1970, not the 1 May typed.
        box(editor, "Agetext")->setText(QStringLiteral("32"));
        QCOMPARE(exam().form(), editor->form());
        const ReportRecord record = exam().report();
        QCOMPARE(record.patientName, QStringLiteral("张三"));
        QCOMPARE(record.referringDoctor, QStringLiteral("李医生"));
        QCOMPARE(record.impressionText, QStringLiteral("未见异常"));
        QCOMPARE(record.birthDate, QDate(1970, 6, 9));
        QCOMPARE(record.examDate, QDate(2002, 6, 9));
        // Without an exam database the number is the bare day number 609, and the sex is the
        // default 男.
        QCOMPARE(record.examNo, QStringLiteral("609"));
        QCOMPARE(record.sex, QStringLiteral("男"));
        QCOMPARE(record.result, QStringLiteral("阳性"));
        QCOMPARE(record.imagePath3, QStringLiteral("/slot3.bmp"));
        QCOMPARE(exam().form().fee, QStringLiteral("80"));

        // 否 lets the report go: the exam in hand is a blank one again, its picture gone
        // from the slot.
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        QVERIFY(editor->close());
        QCOMPARE(env->dialogs.messageTexts(), QStringList{QStringLiteral("报告尚未保存，是否保存？")});
        // The editor is either gone or hidden.
        QVERIFY(!mainWindow->reportEditor() || !mainWindow->reportEditor()->isVisible());
        QCOMPARE(exam().form().patientName, QString());
        QCOMPARE(exam().picture(3), QString());
        QVERIFY(!exam().hasUnsavedChanges());
        // The exam in hand is blank, its slot 3 picture is dropped, and the picture-loading text
        // set earlier is cleared from the status line.
        QCOMPARE(statusText(), QString());
    }

    void picturePanel()
    {
        exam().setPicture(3, writePicture(QStringLiteral("slot3.bmp"), Qt::red));
        ReportEditor* editor = mainWindow->reportEditor();
        mainWindow->showReportEditor();
        editor = mainWindow->reportEditor();
        // The pictures are drawn explicitly, so the panel is read without waiting for an
        // activation.
        editor->drawPictures();
        const QImage panel = control<PictureBox>(editor, "pic4")->image();
        const int w = panel.width();
        const int h = panel.height();
        // Slot 3 fills exactly the bottom-left quarter; the others stay black.
        QCOMPARE(panel.pixelColor(1, h / 2), QColor(Qt::red));
        QCOMPARE(panel.pixelColor(w / 2 - 1, h - 1), QColor(Qt::red));
        QCOMPARE(panel.pixelColor(w / 2, h - 1), QColor(Qt::black));
        QCOMPARE(panel.pixelColor(1, h / 2 - 1), QColor(Qt::black));
        QCOMPARE(panel.pixelColor(w - 1, 0), QColor(Qt::black));
        // The status line ends with 完成 and no message comes.
        QCOMPARE(statusText(), QStringLiteral("完成"));
        QVERIFY(env->dialogs.messages.isEmpty());

        // A slot emptied later keeps its old picture in the panel.
        exam().setPicture(3, QString());
        exam().setPicture(2, writePicture(QStringLiteral("slot2.jpg"), Qt::blue, "JPEG"));
        editor->drawPictures();
        const QImage again = control<PictureBox>(editor, "pic4")->image();
        QCOMPARE(again.pixelColor(1, h - 1), QColor(Qt::red));
        // Slot 2 fills the top-right quarter; JPEG does not keep exact colours, so only a clearly
        // blue pixel is required.
        const QColor blue = again.pixelColor(w - 2, 1);
        QVERIFY2(blue.blue() > 200 && blue.red() < 50, qPrintable(blue.name()));
    }

    void picturePanelFailures()
    {
        const QString gone = env->path(QStringLiteral("gone.bmp"));
        const QString broken = env->touch(QStringLiteral("broken.bmp"), "not a picture");
        exam().setPicture(1, gone);
        exam().setPicture(2, broken);
        exam().setPicture(4, writePicture(QStringLiteral("slot4.bmp"), Qt::green));
        mainWindow->showReportEditor();
        ReportEditor* editor = mainWindow->reportEditor();
        PictureBox* pictures = control<PictureBox>(editor, "pic4");
        // The panel is painted white first, so a quarter that is skipped can be told from one
        // drawn black.
        pictures->image().fill(Qt::white); // what an earlier picture left there
        // Messages from opening the editor are dropped, so only this drawing counts.
        env->dialogs.messages.clear();
        editor->drawPictures();

        // Only the missing file raises a message: its path, a carriage return, then the fixed
        // text.
        QCOMPARE(env->dialogs.messageTexts(),
                 QStringList{gone + QChar(13) + QStringLiteral("文件不存在，可能已被移动或删除！")});
        const QImage panel = pictures->image();
        QCOMPARE(panel.pixelColor(panel.width() - 1, 0), QColor(Qt::black)); // unreadable: shows nothing
        QCOMPARE(panel.pixelColor(0, 0), QColor(Qt::white));                 // missing: skipped
        QCOMPARE(panel.pixelColor(panel.width() - 1, panel.height() - 1), QColor(Qt::green));
        // The unreadable picture goes on the status line instead, naming both the file and 图片2.
        QVERIFY(statusText().contains(broken));
        QVERIFY(statusText().contains(QStringLiteral("无法读取图片2")));
    }

    void redrawnWhenActivated()
    {
        exam().setPicture(1, env->path(QStringLiteral("gone.bmp")));
        mainWindow->show();
        mainWindow->showReportEditor();
        ReportEditor* editor = mainWindow->reportEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        // The first activation draws the pictures once, raising one message for the missing file
        // and leaving 完成 on the status line.
        QTRY_COMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(statusText(), QStringLiteral("完成"));
        mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mainWindow.get()));
        // Going to the frame and back to the editor draws again, so a second message comes.
        mainWindow->showReportEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QTRY_COMPARE(env->dialogs.messages.size(), 2);
    }

    void quitLeavesTheSeparateWindowsOpen_data()
    {
        QTest::addColumn<bool>("editorLast");
        QTest::newRow("editor closed last") << true;
        QTest::newRow("settings dialog closed last") << false;
    }
    void quitLeavesTheSeparateWindowsOpen()
    {
        // 退出 closes the frame and the windows inside it; the editor, with what the
        // doctor typed, and the settings dialog stay, and the program ends when the
        // last of them is closed, whichever it is.
        QFETCH(bool, editorLast);
        // The frame is shown, an editor holds typed text and the settings dialog is open, and a
        // preview page is shown before 退出.
        mainWindow->show();
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        mainWindow->showSettings();
        QPointer<SettingsDialog> settings = mainWindow->settingsDialog();
        mainAction("review")->trigger();
        QCOMPARE(mainWindow->previewPages().count(), 1);

        // 否 is queued before each close, so the unsaved question lets the report go instead of
        // blocking.
        const auto closeEditor = [&] {
            env->dialogs.answers.enqueue(UserDialogs::Answer::No);
            editor->close();
        };
        // The timer callbacks record what they see rather than using QVERIFY, which would only
        // return from the callback; the flags are checked after exec returns.
        struct Seen {
            bool frameHidden = false;
            bool editorKept = false;
            bool settingsKept = false;
            bool runningWithTheLastWindow = false;
        } seen;
        QTimer quit;
        quit.setSingleShot(true);
        connect(&quit, &QTimer::timeout, this, [&] { mainAction("quit")->trigger(); });
        QTimer closeFirst;
        closeFirst.setSingleShot(true);
        connect(&closeFirst, &QTimer::timeout, this, [&] {
            // The frame counts as hidden only when its preview pages are gone as well.
            seen.frameHidden = !mainWindow->isVisible() && mainWindow->previewPages().count() == 0;
            seen.editorKept = editor->isVisible() && box(editor, "name_")->text() == QStringLiteral("张三");
            seen.settingsKept = settings && settings->isVisible();
            if (editorLast)
                settings->close();
            else
                closeEditor();
        });
        QTimer closeLast;
        closeLast.setSingleShot(true);
        connect(&closeLast, &QTimer::timeout, this, [&] {
            seen.runningWithTheLastWindow = true;
            if (editorLast)
                closeEditor();
            else
                settings->close();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
        // 退出 comes first, the first window closes 300 ms later and the last at 600 ms; the
        // watchdog ends the loop with 1 after 20 s, so a program that never ends fails the
        // comparison instead of hanging.
        quit.start(0);
        closeFirst.start(300);
        closeLast.start(600);
        watchdog.start(20000);
        // exec returns 0 only if the program ends by itself once the last window is closed.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(seen.frameHidden);
        QVERIFY(seen.editorKept);
        QVERIFY(seen.settingsKept);
        QVERIFY(seen.runningWithTheLastWindow);
        // Asked once, by the editor: 否 let the report go.
        QCOMPARE(env->dialogs.messageTexts(), QStringList{QStringLiteral("报告尚未保存，是否保存？")});
        // The 否 answer leaves nothing unsaved.
        QVERIFY(!exam().hasUnsavedChanges());
    }

    void previewAfterQuitShowsTheFrameAgain()
    {
        // With the frame closed by 退出, the editor's 预览 brings it back to show the
        // page rather than ending the program with the report in it.
        mainWindow->show();
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        // 退出 hides the frame while the editor with its text stays open.
        mainAction("quit")->trigger();
        QVERIFY(!mainWindow->isVisible());
        // Preview shows the frame again with one page, and the typed name reaches the exam in
        // hand.
        editor->previewAction()->trigger();
        QVERIFY(mainWindow->isVisible());
        QCOMPARE(mainWindow->previewPages().count(), 1);
        QCOMPARE(exam().form().patientName, QStringLiteral("张三"));
    }

    void closingAsksOnlyWhenSomethingIsUnsaved_data()
    {
        QTest::addColumn<int>("answer"); // UserDialogs::Answer
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("rows");
        // Yes with a database saves one row and closes; Yes whose save fails keeps the editor
        // open; 否 closes without a row; Cancel stays.
        QTest::newRow("yes saves and closes") << int(UserDialogs::Answer::Yes) << true << true << 1;
        QTest::newRow("yes, save fails: stays") << int(UserDialogs::Answer::Yes) << false << false << 0;
        QTest::newRow("no closes") << int(UserDialogs::Answer::No) << true << true << 0;
        QTest::newRow("cancel stays") << int(UserDialogs::Answer::Cancel) << true << false << 0;
    }
    void closingAsksOnlyWhenSomethingIsUnsaved()
    {
        QFETCH(int, answer);
        QFETCH(bool, withDatabase);
        // With no database the path stays empty and the row count is not checked.
        const QString examPath = withDatabase ? useExamDatabase() : QString();
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        env->dialogs.answers.enqueue(UserDialogs::Answer(answer));
        QTEST(editor->close(), "closes");
        const UserDialogs::Message& question = env->dialogs.messages.first();
        QCOMPARE(question.text, QStringLiteral("报告尚未保存，是否保存？"));
        // The question offers Yes, No and Cancel, with Yes as the default.
        QCOMPARE(question.buttons, UserDialogs::Buttons::YesNoCancel);
        QCOMPARE(question.defaultAnswer, UserDialogs::Answer::Yes);
        if (withDatabase)
            QTEST(int(storedNames(examPath).size()), "rows");
        QFETCH(bool, closes);
        if (!closes) // the doctor's text is still there
            QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三"));
    }

    void closingWithNothingUnsavedDoesNotAsk()
    {
        useExamDatabase();
        ReportEditor* editor = openShownEditor();
        QVERIFY(editor->close()); // nothing changed since opening
        editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("李四"));
        // A successful save asks nothing, and closing afterwards does not ask either.
        editor->saveAction()->trigger();
        QVERIFY(env->dialogs.messages.isEmpty());
        QVERIFY(editor->close()); // nothing changed since the save
        QVERIFY(env->dialogs.messages.isEmpty());

        // A picture captured after the save is a change too.
        mainAction("design")->trigger();
        editor = mainWindow->reportEditor();
        // A picture put in a slot after the save counts as a change, so closing asks again.
        exam().setPicture(2, writePicture(QStringLiteral("later.bmp"), Qt::red));
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        QVERIFY(editor->close());
        QCOMPARE(env->dialogs.messageTexts(), QStringList{QStringLiteral("报告尚未保存，是否保存？")});
    }

    void previewThenDesignEditsTheSameReport()
    {
        // Preview, spot a typo, fix it, save: the report previewed comes back.
        const QString examPath = useExamDatabase();
        ReportEditor* editor = openShownEditor();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        typeText(control<QPlainTextEdit>(editor, "Text2"), QStringLiteral("肝脏大小正长"));
        QSignalSpy closed(editor, &QObject::destroyed);
        // Preview hands the report to the main window without asking, even though it was never
        // saved.
        editor->previewAction()->trigger();
        QTRY_COMPARE(closed.size(), 1);
        QVERIFY(env->dialogs.messages.isEmpty()); // the hand-off does not ask
        QCOMPARE(mainWindow->previewPages().count(), 1);

        mainAction("design")->trigger();
        editor = mainWindow->reportEditor();
        QVERIFY(editor);
        QCOMPARE(box(editor, "name_")->text(), QStringLiteral("张三"));
        QPlainTextEdit* findings = control<QPlainTextEdit>(editor, "Text2");
        QCOMPARE(findings->toPlainText(), QStringLiteral("肝脏大小正长"));
        // Never saved: closing would ask, also before anything is edited.
        QVERIFY(exam().hasUnsavedChanges());
        // Only the fixed text is saved, into a single row for the patient.
        findings->setPlainText(QStringLiteral("肝脏大小正常"));
        editor->saveAction()->trigger();
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(storedNames(examPath), QStringList{QStringLiteral("张三")});
        QVERIFY(!exam().hasUnsavedChanges());
        QVERIFY(editor->close());

        // 报告设计 opens the report in hand again; the toolbar's 新建, like 新建报告,
        // starts an empty one in the open editor.
        mainAction("design")->trigger();
        editor = mainWindow->reportEditor();
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(), QStringLiteral("肝脏大小正常"));
        // The toolbar's 新建 empties the editor that is already open and asks nothing, because the
        // report was just saved.
        mainWindow->toolbarAction(QStringLiteral("new"))->trigger();
        QCOMPARE(mainWindow->reportEditor(), editor);
        QCOMPARE(box(editor, "name_")->text(), QString());
        QCOMPARE(control<QPlainTextEdit>(editor, "Text2")->toPlainText(), QString());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void toolbarSaveSavesTheOpenEditor()
    {
        const QString examPath = useExamDatabase();
        QAction* save = mainWindow->toolbarAction(QStringLiteral("save"));
        // The toolbar's save is enabled only while an editor is open.
        QVERIFY(!save->isEnabled());
        ReportEditor* editor = openShownEditor();
        QVERIFY(save->isEnabled());
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        save->trigger();
        QCOMPARE(storedNames(examPath), QStringList{QStringLiteral("张三")});
        QVERIFY(!exam().hasUnsavedChanges());
        // Said on the main window's status line, where the button was pressed.
        QCOMPARE(statusText(), QStringLiteral("报告已保存"));
        // Both status lines say 报告已保存.
        QCOMPARE(editor->statusBar()->currentMessage(), QStringLiteral("报告已保存"));
        QVERIFY(editor->close());
        QVERIFY(!save->isEnabled());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void duplicateQuestionGuardsAnotherPatientsRow()
    {
        // Saving a report again rewrites its own row without a question, but a row of
        // another patient is never overwritten unasked: the editor typed over with the next
        // patient asks, and Enter (the default) saves a new row.
        const QString examPath = useExamDatabase();
        ReportEditor* editor = openShownEditor();
        QTRY_COMPARE(box(editor, "index_")->text(), QStringLiteral("609001"));
        QLineEdit* name = box(editor, "name_");
        typeText(name, QStringLiteral("张三"));
        // The first save adds the row; the second rewrites that same row and asks nothing.
        editor->saveAction()->trigger();
        typeText(control<QPlainTextEdit>(editor, "Text2"), QStringLiteral("肝：正常"));
        editor->saveAction()->trigger();
        QVERIFY(env->dialogs.messages.isEmpty());
        QCOMPARE(storedNames(examPath), QStringList{QStringLiteral("张三")});

        name->selectAll();
        // Another name under the same number makes the save ask.
        typeText(name, QStringLiteral("李四")); // the next patient, under the same number
        editor->saveAction()->trigger();
        QCOMPARE(env->dialogs.messages.size(), 1);
        // The stored name and date are each wrapped in the Unicode isolate marks U+2068 and
        // U+2069.
        QCOMPARE(env->dialogs.messages[0].text,
                 QStringLiteral("表中已有B超号相同的记录（姓名：\u2068张三\u2069，就诊日期：\u20682002年6月9"
                                "日\u2069），是否作为新记录保存？"));
        // Yes is the default, and the two rows afterwards show the save went to a new row.
        QCOMPARE(env->dialogs.messages[0].defaultAnswer, UserDialogs::Answer::Yes);
        QCOMPARE(storedNames(examPath), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
    }

    void newReportsTakeTheDaysNextFreeNumber()
    {
        // A busy morning: each new patient gets the day's next number, so no save asks
        // about a stored number; numbers of the same day in an earlier year count as taken.
        const QString examPath = useExamDatabase();
        {
            auto stored = ExamDatabase::open(examPath);
            VERIFY_SUCCEEDS(stored);
            TableCursor& rows = (*stored)->records();
            rows.addNew();
            // 9 June 2001 shares the month and day, so 609010 counts as taken; 607020 belongs to
            // another day and carries no exam date.
            VERIFY_SUCCEEDS(rows.setValue(ExamColumns::ExamNo, 609010));
            VERIFY_SUCCEEDS(rows.setValue(ExamColumns::ExamDate, QDate(2001, 6, 9)));
            VERIFY_SUCCEEDS(rows.update());
            rows.addNew(); // the 7 June of any year: another day's numbers
            VERIFY_SUCCEEDS(rows.setValue(ExamColumns::ExamNo, 607020));
            VERIFY_SUCCEEDS(rows.update());
        }
        for (const QString& patient : {QStringLiteral("张三"), QStringLiteral("李四")}) {
            ReportEditor* editor = openShownEditor();
            // The highest taken number is 609010, so the first patient gets 609011 and the next,
            // after that save, gets 609012.
            QTRY_COMPARE(box(editor, "index_")->text(), patient == QStringLiteral("张三")
                                                            ? QStringLiteral("609011")
                                                            : QStringLiteral("609012"));
            // Nothing to save yet: the number is part of the blank report.
            QVERIFY(exam().awaitsPatient());
            typeText(box(editor, "name_"), patient);
            editor->saveAction()->trigger();
        }
        QVERIFY(env->dialogs.messages.isEmpty());
        // The two rows written above have no name and come first.
        QCOMPARE(storedNames(examPath),
                 (QStringList{QString(), QString(), QStringLiteral("张三"), QStringLiteral("李四")}));
    }

    void incompleteBirthDatePrintsBlank()
    {
        // No birth date is invented for a box left incomplete.
        useExamDatabase();
        ReportEditor* editor = openShownEditor();
        QTRY_COMPARE(box(editor, "index_")->text(), QStringLiteral("609001"));
        QLineEdit* birth = box(editor, "old_");
        birth->setFocus();
        // Position 5 is just after 2002年, so Delete takes a character from the month and leaves
        // the date incomplete.
        birth->setCursorPosition(5);
        QTest::keyClick(birth, Qt::Key_Delete);
        const QString typed = birth->text();
        editor->saveAction()->trigger(); // still refused, naming the text
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.first().text.contains(QStringLiteral("出生日期")));
        // The page shows only the label, with nothing after it.
        QCOMPARE(drawnText(QStringLiteral("出生年月：")), QStringLiteral("出生年月："));

        QSignalSpy closed(editor, &QObject::destroyed);
        // Preview is not refused: the birth date stays empty while every other field goes through.
        editor->previewAction()->trigger();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(exam().report().birthDate, QDate());
        QCOMPARE(exam().report().examNo, QStringLiteral("609001")); // the other fields are the report's
        QCOMPARE(drawnText(QStringLiteral("出生年月：")), QStringLiteral("出生年月："));
        QCOMPARE(mainWindow->previewPages().count(), 1);
        // Opened again, the box shows what was typed, to be completed.
        mainAction("design")->trigger();
        // The editor shows the incomplete text again, to be finished.
        QCOMPARE(box(mainWindow->reportEditor(), "old_")->text(), typed);
        QCOMPARE(exam().report().birthDate, QDate());
    }

    void newReportKeepsPicturesTakenForIt()
    {
        // Captured before 新建报告, with no patient typed yet: the new patient's picture stays.
        const QString captured = writePicture(QStringLiteral("captured.bmp"), Qt::red);
        // The picture is put in slot 1 before 新建报告, while no patient has been typed.
        exam().setPicture(1, captured);
        ReportEditor* editor = openShownEditor();
        QCOMPARE(exam().picture(1), captured);
        QVERIFY(env->dialogs.messages.isEmpty());

        // Saved with the report: the next new report starts without it.
        useExamDatabase();
        typeText(box(editor, "name_"), QStringLiteral("张三"));
        editor->saveAction()->trigger();
        QVERIFY(editor->close());
        // After the saved report, 新建报告 starts with an empty slot and asks nothing.
        mainAction("newreport")->trigger();
        QCOMPARE(exam().picture(1), QString());
        QVERIFY(env->dialogs.messages.isEmpty());
    }

    void newReportIsDatedTheDayItOpens()
    {
        // Started the evening before; the report is written after midnight.
        env->clock.set(QDateTime(QDate(2002, 6, 10), QTime(0, 5)));
        ReportEditor* editor = openEditor();
        QCOMPARE(box(editor, "edate")->text(), QStringLiteral("2002年6月10日"));
        QCOMPARE(box(editor, "index_")->text(), QStringLiteral("610"));
        QCOMPARE(box(editor, "old_")->text(), QStringLiteral("2002年06月10日"));
        box(editor, "Agetext")->setText(QStringLiteral("45"));
        // 45 years before 10 June 2002 is 10 June 1957.
        QCOMPARE(box(editor, "old_")->text(), QStringLiteral("1957年06月10日"));
    }

    void onlyADeliberateChoiceInserts()
    {
        writeLiverDictionary();
        ReportEditor* editor = openShownEditor();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        QComboBox* parts = control<QComboBox>(editor, "part1");
        choose(parts, QStringLiteral("肝"));
        QPlainTextEdit* examPart = control<QPlainTextEdit>(editor, "Text1");
        QPlainTextEdit* findings = control<QPlainTextEdit>(editor, "Text2");
        QPlainTextEdit* impression = control<QPlainTextEdit>(editor, "Text3");
        // The form is taken after choosing 肝, so anything written later would show as a
        // difference.
        const ReportForm before = editor->form();

        // The wheel over closed lists the doctor is not working in.
        findings->setFocus();
        QTRY_VERIFY(findings->hasFocus());
        // Each list still has the focus elsewhere, so a wheel notch over it changes neither the
        // item nor the focus.
        for (const char* name : {"part1", "typicality", "impression"}) {
            QComboBox* list = control<QComboBox>(editor, name);
            QCOMPARE(list->currentIndex(), 0);
            wheel(list, false);
            QCOMPARE(list->currentIndex(), 0);
            QVERIFY(findings->hasFocus());
        }
        QVERIFY(editor->form() == before);

        // Passing through with Tab and the arrow keys, or the wheel once it has the
        // focus, moves through the list and writes nothing.
        for (const char* name : {"part1", "typicality", "impression"}) {
            QComboBox* list = control<QComboBox>(editor, name);
            list->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(list->hasFocus());
            QTest::keyClick(list, Qt::Key_Down);
            QCOMPARE(list->currentIndex(), 1);
            wheel(list, true);
            QCOMPARE(list->currentIndex(), 0);
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(list->currentIndex(), 0);
        }
        QVERIFY(editor->form() == before);

        // Enter in the open list is a choice.
        QComboBox* picker = control<QComboBox>(editor, "impression");
        picker->setFocus();
        picker->showPopup();
        QTRY_VERIFY(picker->view()->isVisible());
        // Down moves to 脂肪肝, the second impression phrase of 肝, and Return in the open list counts
        // as a choice.
        QTest::keyClick(picker->view(), Qt::Key_Down);
        QTest::keyClick(picker->view(), Qt::Key_Return);
        QTRY_COMPARE(impression->toPlainText(), QStringLiteral(" 1.脂肪肝。\n"));
        QCOMPARE(examPart->toPlainText(), QStringLiteral("肝"));
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs every slot.
QTEST_MAIN(ReporterTest)
#include "tst_reporteditor.moc"
