/*
 * Drives a real MainWindow over a TestEnvironment whose dialogs object records each message (text,
 * title, icon) instead of showing it, and checks the results. It covers the start-up database
 * check, the window title and status hint, the menu and toolbar layout, the output-mode menu, and
 * the help and about windows. Each test builds its own TestEnvironment and window, so no state
 * passes from one test to the next. Tests that check start-up results call startUp() first; the
 * menu, toolbar, help and about tests check the window just as it is constructed. captionsOf and
 * list let a whole menu be compared with a single QCOMPARE.
 */
#include "TestEnvironment.h"
#include "settings/SettingsDialog.h"
#include "shell/AboutBox.h"
#include "shell/DateRangeBox.h"
#include "shell/HelpWindow.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace
{
// Expected texts. The window title is expected to be the unit name followed by kSuffix, and
// kSuffix starts with an ideographic space (U+3000). With no unit name set, the title is exactly
// kSuffix.
const QString kFileMissing = QStringLiteral("文件不存在，可能已被移动或删除！");
const QString kPleaseSetDatabases = QStringLiteral("请指定系统数据库！");
const QString kSuffix = QStringLiteral("\u3000B 超 图 文 管 理 系 统");

// Flattens a menu into its item texts in order, writing each separator as "-". This way the menu's
// layout and captions are checked together against one list(...).
QStringList captionsOf(const QMenu* menu)
{
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// Turns narrow literals into a QStringList through fromUtf8, because the captions in this file are
// UTF-8 bytes in plain char literals.
QStringList list(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result << QString::fromUtf8(text);
    return result;
}
} // namespace

// Qt Test class: each private slot is one test, run in declaration order, with initTestCase run
// once before all of them.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initTestApplication(); }

    void emptyStoreShowsOnlyTheDatabaseMessage()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        window.startUp();
        QCOMPARE(env.dialogs.messageTexts(), QStringList{kPleaseSetDatabases});
        QCOMPARE(env.dialogs.messages.first().title, QStringLiteral("Tiranvel"));
        QCOMPARE(env.dialogs.messages.first().icon, UserDialogs::Icon::None);
        QCOMPARE(window.windowTitle(), kSuffix);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("请在“设置”中填写医院名称"));
        QVERIFY(window.isVisible());
        // The default TestEnvironment clock is on 2002-06-09, and the blank report takes its birth
        // and exam dates from that day.
        QCOMPARE(env.session->startupDate, QDate(2002, 6, 9));
        // A blank report of the day is in hand.
        const ReportRecord blank = env.session->exam().report();
        QCOMPARE(blank.birthDate, QDate(2002, 6, 9));
        QCOMPARE(blank.examDate, QDate(2002, 6, 9));
        QCOMPARE(blank.examNo, QStringLiteral("609"));
        QVERIFY(!env.session->exam().hasUnsavedChanges());
        // 0.75 is the default zoom, matching zoom75 being the only checked zoom action in
        // menusAndToolbar.
        QCOMPARE(window.output().ratio(), 0.75f);
        QCOMPARE(window.output().mode(), OutputMode::Report);
        QCOMPARE(window.printer().pageLayout().orientation(), QPageLayout::Portrait);
    }

    // fileMessages is either 0 or 2; with 2, each of the two paths produces one file-missing
    // message. The last two rows create the dictionary file but are still expected to fail without
    // any file message, so the check rejects the file by its name (case, suffix) and not by
    // whether it exists.
    void databaseCheck_data()
    {
        QTest::addColumn<QString>("examFile");       // created in the temporary folder; empty = setting unset
        QTest::addColumn<QString>("dictionaryFile"); // created unless it starts with "missing"
        QTest::addColumn<int>("fileMessages");
        QTest::addColumn<bool>("passes");
        QTest::newRow("both present")
            << QStringLiteral("exams.mdb") << QStringLiteral("Systemdoc.mdb") << 0 << true;
        QTest::newRow("exam path empty")
            << QStringLiteral("") << QStringLiteral("Systemdoc.mdb") << 0 << false;
        QTest::newRow("both missing")
            << QStringLiteral("missing.mdb") << QStringLiteral("missing/Systemdoc.mdb") << 2 << false;
        QTest::newRow("lower-case dictionary name")
            << QStringLiteral("exams.mdb") << QStringLiteral("systemdoc.mdb") << 0 << false;
        QTest::newRow("backup copy of the dictionary")
            << QStringLiteral("exams.mdb") << QStringLiteral("Systemdoc.mdb.bak") << 0 << false;
    }
    void databaseCheck()
    {
        QFETCH(QString, examFile);
        QFETCH(QString, dictionaryFile);
        QFETCH(int, fileMessages);
        QFETCH(bool, passes);
        TestEnvironment env;
        // Maps a data-row name to the setting's value. An empty name gives an empty setting. A
        // name starting with "missing" gives only a path, with no file created. Any other name
        // gives a created, empty file.
        auto place = [&](const QString& name) {
            if (name.isEmpty())
                return QString();
            return name.startsWith(QStringLiteral("missing")) ? env.path(name) : env.touch(name);
        };
        // A present exam file is a real one: the start-up check reads it (off the window's
        // thread), and an empty file would rightly be told apart as no exam database.
        const QString examPath =
            examFile.startsWith(QStringLiteral("exams")) ? env.path(examFile) : QString();
        // Only names starting with "exams" get a real database. "missing.mdb" gets an empty
        // examPath here and falls through to place(), which leaves the file absent.
        if (!examPath.isEmpty())
            QVERIFY(createExamDatabase(examPath));
        env.settings->write(SettingsKeys::ExamDatabase, examPath.isEmpty() ? place(examFile) : examPath);
        env.settings->write(SettingsKeys::Dictionary, place(dictionaryFile));
        env.settings->write(SettingsKeys::Unit, QStringLiteral("人民医院"));

        MainWindow window(*env.session);
        QSignalSpy missing(&window, &MainWindow::databasePathsMissing);
        window.startUp();

        // Expected messages, worked through for "both missing": the exam path message, then the
        // dictionary path message (each is the path, a carriage return and kFileMissing), then
        // kPleaseSetDatabases, then the same two file messages from the settings dialog, five in
        // all. For "exam path empty" the list is just kPleaseSetDatabases.
        QStringList fileChecks;
        if (fileMessages == 2)
            fileChecks << env.path(examFile) + QChar(13) + kFileMissing
                       << env.path(dictionaryFile) + QChar(13) + kFileMissing;
        QStringList expected = fileChecks;
        // The settings dialog then opens and checks the two files once more.
        if (!passes)
            expected << kPleaseSetDatabases << fileChecks;
        QCOMPARE(env.dialogs.messageTexts(), expected);
        // databasePathsMissing is expected once per failed check and never on success.
        QCOMPARE(missing.count(), passes ? 0 : 1);
        // The unit name comes from settings alone, so the title carries it whether or not the
        // database check passed.
        QCOMPARE(window.windowTitle(), QStringLiteral("人民医院") + kSuffix);
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
    }

    void storedTitlesTakeEffectAtOnce()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        window.startUp();
        // Start-up with no databases leaves the settings dialog open (see databaseCheck), which is
        // why settingsDialog() is expected to be non-null here.
        SettingsDialog* dialog = window.settingsDialog();
        QVERIFY(dialog);
        auto* unit = dialog->findChild<QLineEdit*>(QStringLiteral("Text2"));
        QVERIFY(unit);
        unit->setText(QStringLiteral("人民医院"));
        // Applying, without closing the dialog, is expected to update the title, unitName() and
        // the status hint at once.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdApply")), Qt::LeftButton);
        QCOMPARE(window.windowTitle(), QStringLiteral("人民医院") + kSuffix);
        QCOMPARE(window.unitName(), QStringLiteral("人民医院"));
        QVERIFY(window.statusBar()->currentMessage().isEmpty());
    }

    void startupDateSetsTheRange()
    {
        // February 2002 has 28 days. So 30 days before 2002-03-01 is 2002-01-30, while one
        // calendar month before it would be 2002-02-01; the expected begin text tells the two
        // rules apart.
        TestEnvironment env(QDateTime(QDate(2002, 3, 1), QTime(9, 0)));
        MainWindow window(*env.session);
        window.startUp();
        QCOMPARE(window.dateRange()->endBox()->text(), QStringLiteral("2002年03月01日"));
        QCOMPARE(window.dateRange()->beginBox()->text(), QStringLiteral("2002年01月30日"));
    }

    // startUp() is not called: the menus, shortcuts and toolbar are all expected to exist once the
    // window is constructed.
    void menusAndToolbar()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        QStringList bar;
        for (const QAction* action : window.menuBar()->actions())
            bar << action->text();
        QCOMPARE(bar, list({"文件(&F)", "采集图像(&C)", "报告(&R)", "预览比(&V)", "设置(&S)", "查询(&X)",
                            "窗口(&W)", "帮助(&H)"}));
        auto menu = [&](const char* name) { return child<QMenu>(&window, name); };
        QCOMPARE(captionsOf(menu("menuFile")),
                 list({"新建报告", "-", "打印设置...", "打印预览", "打印", "导出PDF...", "-", "退出"}));
        QCOMPARE(captionsOf(menu("menuReport")), list({"报告设计", "预览报告", "关闭预览"}));
        QCOMPARE(captionsOf(menu("menuZoom")), list({"100%视图", "75%视图", "50%视图", "25%视图"}));
        QCOMPARE(captionsOf(menu("menuHelp")), list({"帮助主题...", "-", "关于..."}));
        auto action = [&](const char* name) { return child<QAction>(&window, name); };
        QCOMPARE(action("newreport")->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(action("print")->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
        QCOMPARE(action("helptopics")->shortcut(), QKeySequence(QStringLiteral("F1")));
        // Exactly one zoom item is checked, and it agrees with the default output ratio of 0.75.
        QVERIFY(action("zoom75")->isChecked());
        QVERIFY(!action("zoom100")->isChecked() && !action("zoom50")->isChecked() &&
                !action("zoom25")->isChecked());

        // Buttons in order, separators at positions 4 and 7.
        auto* toolbar = child<QToolBar>(&window, "Toolbar1");
        QStringList buttons;
        // Only separators and actions carrying data are listed. Any other toolbar entry is
        // skipped, and each listed button shows as "text/data".
        for (const QAction* item : toolbar->actions()) {
            if (item->isSeparator())
                buttons << QStringLiteral("-");
            else if (!item->data().toString().isEmpty())
                buttons << item->text() + QLatin1Char('/') + item->data().toString();
        }
        QCOMPARE(buttons, list({"新建/new", "打开/open", "保存/save", "-", "打印/print", "预览/view", "-",
                                "采集/captrue", "查找/find", "删除/delete"}));
        // The close-preview button stays hidden until a preview is open.
        QVERIFY(!window.closePreviewButton()->isVisible());
    }

    void outputModeFromTheViewMenu()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        window.startUp();
        QMenu* modes = window.toolbarAction(QStringLiteral("view"))->menu();
        QCOMPARE(captionsOf(modes), list({"报告", "报表", "-", "全部", "日期范围内"}));
        // Positions follow the captions checked just above: 0 is the report mode and 1 the
        // register-book mode.
        QAction* report = modes->actions().at(0);
        QAction* book = modes->actions().at(1);
        // The register book holds every exam until 日期范围内 is chosen.
        QVERIFY(modes->actions().at(3)->isChecked() && !modes->actions().at(4)->isChecked());
        auto* shown = child<QLabel>(&window, "outputMode");
        // The mode in force is checked and named on the status line, whatever is said there.
        QVERIFY(report->isChecked() && !book->isChecked());
        QCOMPARE(shown->text(), QStringLiteral("输出：报告"));
        book->trigger();
        // A status text written after the mode change must not replace the mode label, which sits
        // apart from the status message.
        window.setStatusText(QStringLiteral("完成"));
        QCOMPARE(window.output().mode(), OutputMode::RegisterBook);
        QVERIFY(!report->isChecked() && book->isChecked());
        QCOMPARE(shown->text(), QStringLiteral("输出：登记簿"));
        QVERIFY(shown->isVisibleTo(&window));
        book->trigger(); // the checked item stays checked
        QVERIFY(book->isChecked());
        report->trigger();
        QCOMPARE(window.output().mode(), OutputMode::Report);
        QVERIFY(report->isChecked() && !book->isChecked());
        QCOMPARE(shown->text(), QStringLiteral("输出：报告"));
    }

    void helpOpensTheManual()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        // No startUp() is needed: the help action is expected to open its window on a bare window.
        child<QAction>(&window, "helptopics")->trigger();
        auto* help = child<HelpWindow>(&window, "HelpWindow");
        QVERIFY(help->isVisible());
        QVERIFY(help->toPlainText().contains(QStringLiteral("B超图文管理系统 使用手册")));
        // The help window must be the active window for the Escape key event to reach it.
        help->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(help));
        QSignalSpy closed(help, &QObject::destroyed);
        QTest::keyClick(help, Qt::Key_Escape);
        // QTRY_COMPARE keeps the event loop running while it polls, so a destruction that happens
        // after the key press has returned is still seen.
        QTRY_COMPARE(closed.size(), 1);
    }

    void aboutAndManualOpenOnce()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        // Each action is triggered twice. The counts below expect the second trigger to reuse the
        // open window rather than create another child.
        for (const char* item : {"about", "helptopics"}) {
            auto* action = window.findChild<QAction*>(QLatin1String(item));
            QVERIFY(action);
            action->trigger();
            action->trigger();
        }
        QCOMPARE(window.findChildren<AboutBox*>().size(), 1);
        QCOMPARE(window.findChildren<HelpWindow*>().size(), 1);
    }

    void toolbarCannotBeHidden()
    {
        TestEnvironment env;
        MainWindow window(*env.session);
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QVERIFY(bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("工具栏"));
        // A null popup menu means the window offers no context menu for hiding the toolbar.
        QVERIFY(!window.createPopupMenu());
    }

    void aboutBox()
    {
        TestEnvironment env;
        AboutBox about(env.dialogs);
        QCOMPARE(about.windowTitle(), QStringLiteral("关于 Tiranvel"));
        QCOMPARE(child<QLabel>(&about, "lblTitle")->text(), QStringLiteral("Tiranvel"));
        // The version label is built from the three ECHO_VERSION macros as "major.minor.patch".
        QCOMPARE(child<QLabel>(&about, "lblVersion")->text(), QStringLiteral("版本 %1.%2.%3")
                                                                  .arg(ECHO_VERSION_MAJOR)
                                                                  .arg(ECHO_VERSION_MINOR)
                                                                  .arg(ECHO_VERSION_PATCH));
        // With no system information program on the path, the button says so.
        const QByteArray path = qgetenv("PATH");
        // With PATH pointing at a folder that does not exist, no system information program can be
        // found. The old PATH is put back straight after the click, before any check can fail and
        // leave it changed.
        qputenv("PATH", "/nonexistent");
        QTest::mouseClick(child<QPushButton>(&about, "cmdSysInfo"), Qt::LeftButton);
        qputenv("PATH", path);
        QCOMPARE(env.dialogs.messageTexts(), QStringList{QStringLiteral("此时系统信息无效")});
    }
};

// Generates main(): builds the application object and runs every slot of MainWindowTest.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
