/*
 * Drives the query window the way a user does, through the real MainWindow over an exam database
 * with five rows. init writes those rows, a phrase dictionary and the settings that name them,
 * with two referring doctors and one examining doctor, then starts the main window. The start-up
 * range is 10 May to 9 June. Helpers find widgets by object name, click buttons and header
 * sections, and read the grid's name column and the four band fields. Each dialog goes through
 * env->dialogs: tests queue answers or inputs before a click, then check the recorded messages and
 * requests.
 */
#include "ExamEngines.h"
#include "ExamFixture.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "TestEnvironment.h"
#include "editor/ReportEditor.h"
#include "query/ExamRecordSet.h"
#include "query/QueryWindow.h"
#include "shell/DateRangeBox.h"
#include "shell/MainWindow.h"
#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/ServerAddress.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

namespace Col = ExamColumns;

// The query window as a doctor meets it: opened from the real main window over a real
// exam database, driven by clicks on its buttons, options and grid header.
class QueryWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> env;
    // Built on env's session, so cleanup drops it before env.
    std::unique_ptr<MainWindow> mainWindow;
    QString examPath;

    // The start-up range is 10 May to 9 June 2002 (today). 王五 lies before it.
    void writeRows()
    {
        // Result and fee are inserted only when not null, so 陈六 has no fee and the second 张三 no
        // result.
        const auto row = [](const QString& name, const QDate& date, const QString& referrer,
                            const QVariant& result, const QVariant& fee) {
            ExamRow values{
                {Col::Name, name}, {Col::ExamDate, date}, {Col::Sex, u"男"_qs}, {Col::Referrer, referrer}};
            if (!result.isNull())
                values.insert(Col::Result, result);
            if (!fee.isNull())
                values.insert(Col::Fee, fee);
            return values;
        };
        // The start-up grid holds these rows in stored order minus 王五 (9 May): 张三, 李四, 陈六 and the
        // 6 June... correction, the 1 June 张三.
        writeExamRows(examPath, {
                                    row(u"张三"_qs, {2002, 5, 10}, u"赵医生"_qs, u"阳性"_qs, 30),
                                    row(u"王五"_qs, {2002, 5, 9}, u"赵医生"_qs, u"阳性"_qs, 30),
                                    row(u"李四"_qs, {2002, 6, 9}, u"孙医生"_qs, u"阴性"_qs, 45.5),
                                    row(u"陈六"_qs, {2002, 5, 20}, u"赵医生"_qs, u"阴性"_qs, QVariant()),
                                    row(u"张三"_qs, {2002, 6, 1}, u"孙医生"_qs, QVariant(), 60),
                                });
    }
    // Start-up must raise no message; any texts are joined into the failure output.
    void startMainWindow()
    {
        mainWindow = std::make_unique<MainWindow>(*env->session);
        mainWindow->startUp();
        QVERIFY2(env->dialogs.messages.isEmpty(), qPrintable(env->dialogs.messageTexts().join(u'|')));
    }
    // QVERIFY2 returns from its function with no value, so it runs inside a lambda called at once.
    // That lets the check fail here while openQuery still returns the pointer, null on failure.
    QueryWindow* openQuery()
    {
        menuItem("query")->trigger();
        QueryWindow* query = mainWindow->queryWindow();
        [&] { QVERIFY2(query, qPrintable(env->dialogs.messageTexts().join(u'|'))); }();
        return query;
    }
    QAction* menuItem(const char* name) const { return child<QAction>(mainWindow.get(), name); }
    // The report menu's enabled state is read through its menu action.
    QAction* reportMenu() const { return child<QMenu>(mainWindow.get(), "menuReport")->menuAction(); }
    // True only when all three of open, find and delete are enabled in the toolbar.
    bool queryButtonsEnabled() const
    {
        const QStringList keys{u"open"_qs, u"find"_qs, u"delete"_qs};
        return std::all_of(keys.begin(), keys.end(), [this](const QString& key) {
            return mainWindow->toolbarAction(key)->isEnabled();
        });
    }
    static void click(QueryWindow* query, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(query, button), Qt::LeftButton);
    }
    static QStringList gridNames(QueryWindow* query)
    {
        QStringList names;
        for (int row = 0; row < query->grid()->model()->rowCount(); ++row)
            names.append(query->grid()->model()->index(row, 0).data().toString());
        return names;
    }
    // Text1 to Text4 hold total, found, rate and fee total in that order.
    static QStringList band(QueryWindow* query)
    {
        QStringList texts;
        for (const char* name : {"Text1", "Text2", "Text3", "Text4"})
            texts.append(child<QLineEdit>(query, name)->text());
        return texts;
    }
    // The column is scrolled into view so its section has a viewport position, then clicked 4
    // pixels inside its left edge at half the header's height.
    static void clickHeader(QueryWindow* query, const QString& column)
    {
        QHeaderView* header = query->grid()->horizontalHeader();
        int section = 0;
        while (section < header->count() &&
               header->model()->headerData(section, Qt::Horizontal).toString() != column)
            ++section;
        // A column name missing from the header fails the test here and clicks nothing.
        QVERIFY(section < header->count());
        query->grid()->scrollTo(query->grid()->model()->index(0, section));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    }
    // Gives -1 when the grid has no current index.
    static int currentRow(QueryWindow* query) { return query->grid()->currentIndex().row(); }
    void setRange(const QString& begin, const QString& end)
    {
        mainWindow->dateRange()->endBox()->setText(end);
        mainWindow->dateRange()->beginBox()->setText(begin);
    }
    // Counts the rows in the file through a separate connection, independent of the grid. It gives
    // -1 when opening or counting fails.
    qint64 storedRows()
    {
        auto exam = ExamDatabase::open(examPath);
        return exam ? (*exam)->records().rowCount().value_or(-1) : -1;
    }

private slots:
    void initTestCase() { initTestApplication(); }

    // The referring doctors are written with 孙医生 at key 0, which is why Combo1 starts on it.
    void init()
    {
        env = std::make_unique<TestEnvironment>();
        examPath = newExamDatabase(env->folder, u"exams.mdb"_qs);
        writeRows();
        const QString dictionary = env->path(u"Systemdoc.mdb"_qs);
        VERIFY_SUCCEEDS(createPhraseDictionary(dictionary));
        SettingsStore& settings = *env->settings;
        settings.write(SettingsKeys::ExamDatabase, examPath);
        settings.write(SettingsKeys::Dictionary, dictionary);
        settings.write(SettingsKeys::ReferringDoctors.key(0), u"孙医生"_qs);
        settings.write(SettingsKeys::ReferringDoctors.key(1), u"赵医生"_qs);
        settings.write(SettingsKeys::ExaminingDoctors.key(0), u"王静"_qs);
        startMainWindow();
    }
    // The main window goes first, since it was built on env's session.
    void cleanup()
    {
        mainWindow.reset();
        env.reset();
    }

    void opensInsideTheFrameOnce()
    {
        // Before the window opens, the query toolbar buttons are off and the report menu is on.
        QVERIFY(!queryButtonsEnabled());
        QVERIFY(reportMenu()->isEnabled());
        QueryWindow* query = openQuery();
        QCOMPARE(query->objectName(), u"sqlform"_qs);
        QCOMPARE(query->windowTitle(), u"查询"_qs);
        auto* window = qobject_cast<QMdiSubWindow*>(query->parentWidget());
        QVERIFY(window && mainWindow->clientArea()->subWindowList().contains(window));
        // The window opens maximized in the main window's MDI area.
        QVERIFY(window->isMaximized());

        // The load effects on the frame, undone when the window closes.
        QVERIFY(!reportMenu()->isEnabled());
        QVERIFY(queryButtonsEnabled());
        // Opening also switches the main window's printer to landscape.
        QCOMPARE(mainWindow->printer().pageLayout().orientation(), QPageLayout::Landscape);

        QStringList captions;
        for (const char* name :
             {"CommandDel", "oopen", "Command3", "Command4", "CommandSearch", "ComRefresh"})
            captions.append(child<QPushButton>(query, name)->text());
        QCOMPARE(captions, (QStringList{u"删除"_qs, u"打开"_qs, u"检索"_qs, u"打印搜索结果"_qs, u"查找"_qs,
                                        u"刷新"_qs}));
        // 打印搜索结果 starts disabled.
        QVERIFY(!child<QPushButton>(query, "Command4")->isEnabled());
        QCOMPARE(child<QGroupBox>(query, "Frame2")->title(), u"检索结果"_qs);
        QCOMPARE(child<QGroupBox>(query, "Frame3")->title(), u"检索条件"_qs);
        QCOMPARE(child<QLabel>(query, "DataGrid1Caption")->text(), u"报告记录"_qs);
        // The record navigator's caption names the open database as shownLocation gives it.
        QCOMPARE(child<QLabel>(child<QWidget>(query, "Adodc1"), "caption")->text(), shownLocation(examPath));
        QCOMPARE(band(query), QStringList(4, QString()));

        // The lists come from the settings, all disabled until their option is chosen.
        QCOMPARE(child<QComboBox>(query, "Combo1")->currentText(), u"孙医生"_qs);
        QCOMPARE(child<QComboBox>(query, "Combo1")->count(), 2);
        QCOMPARE(child<QComboBox>(query, "Combo2")->currentText(), u"王静"_qs);
        // The sex list has two entries, 男 first; the department list starts empty.
        QCOMPARE(child<QComboBox>(query, "Combo3")->currentText(), u"男"_qs);
        QCOMPARE(child<QComboBox>(query, "Combo3")->count(), 2);
        QCOMPARE(child<QComboBox>(query, "Combo4")->count(), 0);
        for (const char* name : {"Combo1", "Combo2", "Combo3", "Combo4"}) {
            QVERIFY(!child<QComboBox>(query, name)->isEnabled());
            QVERIFY(child<QComboBox>(query, name)->isEditable());
        }
        QVERIFY(child<QRadioButton>(query, "OpAll")->isChecked());

        // Every column headed by its name; the rows of the range, both end days included.
        QCOMPARE(query->grid()->model()->columnCount(), int(examTableColumns().size()));
        QCOMPARE(query->grid()->model()->headerData(3, Qt::Horizontal).toString(), Col::ExamDate);
        // Rows are in stored order; 10 May and 9 June, the range's two ends, are both held.
        QCOMPARE(gridNames(query), (QStringList{u"张三"_qs, u"李四"_qs, u"陈六"_qs, u"张三"_qs}));
        QCOMPARE(currentRow(query), 0);

        // A second trigger reuses the open window instead of opening another.
        menuItem("query")->trigger();
        QCOMPARE(mainWindow->queryWindow(), query);
        QCOMPARE(mainWindow->clientArea()->subWindowList().size(), 1);

        window->close();
        // QTRY_VERIFY keeps processing events until the window is gone, so the check doesn't rely
        // on the close finishing at once.
        QTRY_VERIFY(!mainWindow->queryWindow());
        QVERIFY(reportMenu()->isEnabled());
        QVERIFY(!queryButtonsEnabled());
    }

    // Four ways the setting can fail. notes.mdb is written as plain text, and Systemdoc.mdb is the
    // phrase dictionary, a database without the exam table.
    void databaseThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no path") << QString() << u"没有指定数据库文件"_qs;
        QTest::newRow("missing file") << u"gone.mdb"_qs << u"数据库文件不存在"_qs;
        QTest::newRow("not a database") << u"notes.mdb"_qs << u"不是本系统的数据库"_qs;
        QTest::newRow("another table") << u"Systemdoc.mdb"_qs << u"不是检查记录数据库"_qs;
    }
    void databaseThatCannotBeOpened()
    {
        if (onServer())
            QSKIP("faults of files; a server's faults are told by the same path");
        QFETCH(QString, file);
        QFETCH(QString, reason);
        if (file == u"notes.mdb"_qs)
            env->touch(file, "not a database");
        // An empty file name stores an empty setting, not a path into the test folder.
        env->settings->write(SettingsKeys::ExamDatabase, file.isEmpty() ? QString() : env->path(file));
        menuItem("query")->trigger();
        QVERIFY(!mainWindow->queryWindow());
        QVERIFY(mainWindow->clientArea()->subWindowList().isEmpty());
        // Exactly one message, starting with 查询窗口无法打开。 and giving the reason. The frame stays as
        // before, with no subwindow.
        QCOMPARE(env->dialogs.messages.size(), 1);
        const QString message = env->dialogs.messages.first().text;
        QVERIFY2(message.startsWith(u"查询窗口无法打开。"_qs) && message.contains(reason),
                 qPrintable(message));
        QVERIFY(reportMenu()->isEnabled());
        QVERIFY(!queryButtonsEnabled());
    }

    // Choosing an option enables only its own list; OpAll disables all four.
    void optionsEnableTheirList()
    {
        QueryWindow* query = openQuery();
        const auto enabled = [&] {
            QStringList names;
            for (const char* list : {"Combo1", "Combo2", "Combo3", "Combo4"})
                if (child<QComboBox>(query, list)->isEnabled())
                    names.append(QLatin1String(list));
            return names;
        };
        QTest::mouseClick(child<QRadioButton>(query, "check2"), Qt::LeftButton);
        QCOMPARE(enabled(), QStringList{u"Combo2"_qs});
        QTest::mouseClick(child<QRadioButton>(query, "check4"), Qt::LeftButton);
        QCOMPARE(enabled(), QStringList{u"Combo4"_qs});
        QTest::mouseClick(child<QRadioButton>(query, "OpAll"), Qt::LeftButton);
        QCOMPARE(enabled(), QStringList());
    }

    void headerSortsAndRefreshReturnsToDateOrder()
    {
        QueryWindow* query = openQuery();
        // 孙医生 sorts before 赵医生 by code unit. Within each doctor, rows keep stored order: 李四 before
        // the 1 June 张三, the 10 May 张三 before 陈六.
        clickHeader(query, Col::Referrer);
        QCOMPARE(gridNames(query), (QStringList{u"李四"_qs, u"张三"_qs, u"张三"_qs, u"陈六"_qs}));
        // Section 12 is the referrer column.
        QCOMPARE(query->grid()->horizontalHeader()->sortIndicatorSection(), 12);
        QVERIFY(query->grid()->horizontalHeader()->isSortIndicatorShown());
        // Clicking again keeps the ascending order.
        clickHeader(query, Col::Referrer);
        QCOMPARE(gridNames(query), (QStringList{u"李四"_qs, u"张三"_qs, u"张三"_qs, u"陈六"_qs}));
        QCOMPARE(query->grid()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

        // The band is filled first so the refresh can be shown to leave it alone.
        click(query, "Command3");
        const QStringList figures = band(query);
        // 刷新 returns to visit-date order, 10 May, 20 May, 1 June, 9 June, with the sort indicator
        // on section 3.
        click(query, "ComRefresh");
        QCOMPARE(gridNames(query), (QStringList{u"张三"_qs, u"陈六"_qs, u"张三"_qs, u"李四"_qs}));
        QCOMPARE(query->grid()->horizontalHeader()->sortIndicatorSection(), 3);
        QCOMPARE(band(query), figures);
    }

    void retrievalFillsTheBandAndKeepsThePosition()
    {
        QueryWindow* query = openQuery();
        query->grid()->setCurrentIndex(query->grid()->model()->index(2, 0));
        // The grid keeps the old range; only rows inside the boxes' current dates count.
        setRange(u"2002年05月11日"_qs, u"2002年06月09日"_qs);
        QTest::mouseClick(child<QRadioButton>(query, "check1"), Qt::LeftButton);
        child<QComboBox>(query, "Combo1")->setCurrentText(u"赵医生"_qs);
        click(query, "Command3");
        // Total 4 is the grid's rows. Only 陈六 (20 May, 赵医生) counts; its 阴性 gives 0% and its null
        // fee sums to 0.
        QCOMPARE(band(query), (QStringList{u"4"_qs, u" 1"_qs, u"0%"_qs, u" 0"_qs}));
        QCOMPARE(currentRow(query), 2);
        QVERIFY(env->dialogs.messages.isEmpty());

        QTest::mouseClick(child<QRadioButton>(query, "OpAll"), Qt::LeftButton);
        click(query, "Command3");
        // 陈六, the 1 June 张三 and 李四 count. None is 阳性, since a null result is not counted as
        // positive, and fees 0 + 60 + 45.5 = 105.5.
        QCOMPARE(band(query), (QStringList{u"4"_qs, u" 3"_qs, u"0%"_qs, u" 105.5"_qs}));

        // An incomplete date in a box stops the retrieval with its message; the band keeps
        // its figures.
        mainWindow->dateRange()->beginBox()->setText(u"2002年05月"_qs);
        // Month with no day is not a valid date.
        QVERIFY(!mainWindow->dateRange()->beginDate().isValid());
        click(query, "Command3");
        QCOMPARE(env->dialogs.messages.size(), 1);
        QVERIFY(env->dialogs.messages.first().text.startsWith(u"搜索时间范围的日期格式不正确"_qs));
        QCOMPARE(band(query), (QStringList{u"4"_qs, u" 3"_qs, u"0%"_qs, u" 105.5"_qs}));

        // 刷新 needs both dates as well: it says so and the grid keeps its rows; nor does
        // the window open without them.
        const QString badRange = u"日期范围的日期格式不正确，请重新设定！"_qs;
        // 刷新 refuses without both dates and keeps the grid's four rows. Reopening the window then
        // refuses with the same text, so the messages after the first are two copies of it.
        click(query, "ComRefresh");
        QCOMPARE(env->dialogs.messageTexts().last(), badRange);
        QCOMPARE(gridNames(query).size(), 4);
        query->parentWidget()->close();
        QTRY_VERIFY(!mainWindow->queryWindow());
        menuItem("query")->trigger();
        QVERIFY(!mainWindow->queryWindow());
        QVERIFY(mainWindow->clientArea()->subWindowList().isEmpty());
        QCOMPARE(env->dialogs.messageTexts().mid(1), QStringList(2, badRange));
    }

    void findSelectsTheFirstExactName()
    {
        QueryWindow* query = openQuery();
        // Starts on row 1 so a move to row 0 shows the find took effect.
        query->grid()->setCurrentIndex(query->grid()->model()->index(1, 0));
        env->dialogs.inputs.enqueue(u"张三"_qs);
        click(query, "CommandSearch");
        QCOMPARE(env->dialogs.inputRequests.first().prompt, u"请输入需要查找的姓名："_qs);
        QCOMPARE(env->dialogs.inputRequests.first().title, u"Tiranvel"_qs);
        // The first exact 张三 in grid order is row 0.
        QCOMPARE(currentRow(query), 0);

        // A prefix is no match: the position stays and the message says so.
        query->grid()->setCurrentIndex(query->grid()->model()->index(2, 0));
        env->dialogs.inputs.enqueue(u"张"_qs);
        mainWindow->toolbarAction(u"find"_qs)->trigger();
        // The name is quoted between U+2068 and U+2069, the first-strong isolate and pop-isolate
        // marks.
        QCOMPARE(env->dialogs.messageTexts(), QStringList{u"查找完毕，没有关于\u2068张\u2069的信息！"_qs});
        QCOMPARE(currentRow(query), 2);

        // An empty or cancelled answer does nothing.
        env->dialogs.inputs.enqueue(QString());
        click(query, "CommandSearch");
        click(query, "CommandSearch");
        QCOMPARE(env->dialogs.inputRequests.size(), 4);
        QCOMPARE(env->dialogs.messages.size(), 1);
        QCOMPARE(currentRow(query), 2);

        // 10^5 characters with a right-to-left override: the message quotes the first 40,
        // isolated, so the box keeps its size and the rest of the message its direction.
        const QString start = u"\u202E"_qs + QString(38, u'李') + u"\U00020000"_qs;
        env->dialogs.inputs.enqueue(start + QString(100000 - 40, u'王'));
        click(query, "CommandSearch");
        QCOMPARE(env->dialogs.messages.last().text,
                 u"查找完毕，没有关于\u2068"_qs + start + u"\u2026\u2069的信息！"_qs);
    }

    void deleteAsksFirst()
    {
        QueryWindow* query = openQuery();
        query->grid()->setCurrentIndex(query->grid()->model()->index(1, 0));
        // Cancel to the warning deletes nothing, in the grid or in the file.
        env->dialogs.answers.enqueue(UserDialogs::Answer::Cancel);
        click(query, "CommandDel");
        const UserDialogs::Message question = env->dialogs.messages.first();
        QCOMPARE(question.text, u"删除记录将会丢失信息并且不可恢复,真删除吗?"_qs);
        QCOMPARE(question.title, u"删除"_qs);
        QCOMPARE(question.icon, UserDialogs::Icon::Warning);
        QCOMPARE(question.buttons, UserDialogs::Buttons::OkCancel);
        QCOMPARE(question.defaultAnswer, UserDialogs::Answer::Cancel);
        QCOMPARE(gridNames(query).size(), 4);
        QCOMPARE(storedRows(), qint64(5));

        // Deleting row 1 removes 李四. The current row stays 1, now 陈六, and a retrieval then totals
        // 3.
        env->dialogs.answers.enqueue(UserDialogs::Answer::Ok);
        mainWindow->toolbarAction(u"delete"_qs)->trigger();
        QCOMPARE(gridNames(query), (QStringList{u"张三"_qs, u"陈六"_qs, u"张三"_qs}));
        QCOMPARE(storedRows(), qint64(4));
        QCOMPARE(currentRow(query), 1);
        click(query, "Command3");
        QCOMPARE(band(query).first(), u"3"_qs);
    }

    void failedDeleteSaysSoAndKeepsTheRow()
    {
        QueryWindow* query = openQuery();
        // Another workstation is writing and holds the write lock.
        SqlDatabase other;
        VERIFY_SUCCEEDS(other.open(examPath));
        VERIFY_SUCCEEDS(other.transactionForWriting(Col::Table));
        // Ok answers the delete question. The second message is the failure, which must name the
        // other writer.
        env->dialogs.answers.enqueue(UserDialogs::Answer::Ok);
        click(query, "CommandDel");
        other.rollback();
        QCOMPARE(env->dialogs.messages.size(), 2);
        const QString message = env->dialogs.messages.last().text;
        QVERIFY2(message.startsWith(u"记录没有删除。"_qs) && message.contains(u"正被其他"_qs),
                 qPrintable(message));
        QCOMPARE(gridNames(query).size(), 4);
        QCOMPARE(storedRows(), qint64(5));
    }

    // The server goes away and comes back: while it is away the window says so and keeps
    // the rows it holds; one 刷新 after it is back shows the rows again, and rows saved
    // meanwhile by another workstation with them.
    void survivesAServerRestart()
    {
        if (!onServer())
            QSKIP("a file has no server to lose");
        QueryWindow* query = openQuery();
        const QStringList before = gridNames(query);
        // With the server stopped, 刷新 says so once and the grid keeps its rows.
        QVERIFY(testServer().stop().isEmpty());
        click(query, "ComRefresh");
        QVERIFY2(env->dialogs.messages.size() == 1, qPrintable(env->dialogs.messageTexts().join(u" | "_qs)));
        const QString down = env->dialogs.messages.first().text;
        QVERIFY2(down.contains(u"数据库服务器"_qs), qPrintable(down));
        QCOMPARE(query->grid()->model()->rowCount(), before.size());
        // Again while it is still away: the server is named, not the closed connection.
        click(query, "ComRefresh");
        QVERIFY2(env->dialogs.messages.size() == 2, qPrintable(env->dialogs.messageTexts().join(u" | "_qs)));
        const QString stillDown = env->dialogs.messages.last().text;
        QVERIFY2(stillDown.contains(u"无法连接数据库服务器"_qs), qPrintable(stillDown));
        QCOMPARE(query->grid()->model()->rowCount(), before.size());

        QVERIFY(testServer().start().isEmpty());
        // A row written by another connection while the window was cut off; it must appear after
        // the next 刷新.
        writeExamRows(examPath, {{{Col::Name, u"隔壁"_qs}, {Col::ExamDate, QDate(2002, 6, 9)}}});
        click(query, "ComRefresh");
        // Still two messages: the refresh after the restart succeeds quietly.
        QVERIFY2(env->dialogs.messages.size() == 2, qPrintable(env->dialogs.messageTexts().join(u" | "_qs)));
        // 刷新 orders by visit date.
        QCOMPARE(gridNames(query), (QStringList{u"张三"_qs, u"陈六"_qs, u"张三"_qs, u"李四"_qs, u"隔壁"_qs}));
    }

    // The 2001 range holds no row, set before the window opens.
    void emptyGridSaysSo()
    {
        setRange(u"2001年01月01日"_qs, u"2001年01月31日"_qs);
        QueryWindow* query = openQuery();
        QCOMPARE(query->grid()->model()->rowCount(), 0);
        // Find, delete and open each say there is no record, without asking for input or a
        // confirmation. 检索 says nothing and leaves the band empty, and no row leaves the file.
        click(query, "CommandSearch");
        click(query, "CommandDel");
        click(query, "oopen");
        click(query, "Command3");
        QVERIFY(env->dialogs.inputRequests.isEmpty());
        QCOMPARE(env->dialogs.messageTexts(),
                 (QStringList{u"没有可以查找的记录。"_qs, u"没有可以删除的记录。"_qs,
                              u"没有可以打开的记录。"_qs}));
        QCOMPARE(band(query), QStringList(4, QString()));
        QCOMPARE(mainWindow->queryWindow(), query);
        QCOMPARE(storedRows(), qint64(5));
    }

    void reopenShowsTheReportInTheEditor()
    {
        QueryWindow* query = openQuery();
        // Row 1 is 李四.
        query->grid()->setCurrentIndex(query->grid()->model()->index(1, 0)); // 李四
        click(query, "oopen");
        // Opening closes the query window and re-enables the report menu.
        QTRY_VERIFY(!mainWindow->queryWindow());
        QVERIFY(reportMenu()->isEnabled());
        ReportEditor* editor = mainWindow->reportEditor();
        QVERIFY(editor && editor->isVisible());
        // The session's exam is tied to the stored row and starts with no unsaved changes.
        QVERIFY(env->session->exam().storedRow());
        QVERIFY(!env->session->exam().hasUnsavedChanges());
        const ReportForm form = editor->form();
        QCOMPARE(form.patientName, u"李四"_qs);
        QCOMPARE(form.examDateText, u"2002年06月09日"_qs);
        QCOMPARE(form.referringDoctor, u"孙医生"_qs);
        QCOMPARE(form.fee, u"45.5"_qs);
        QVERIFY(form.negative);

        // A row with an empty result comes back positive. The open editor, unchanged since
        // it opened, gives way without a question to one showing the new row.
        query = openQuery();
        query->grid()->setCurrentIndex(query->grid()->model()->index(3, 0)); // the second 张三
        mainWindow->toolbarAction(u"open"_qs)->trigger();
        QTRY_VERIFY(!mainWindow->queryWindow());
        QVERIFY(env->dialogs.messages.isEmpty());
        editor = mainWindow->reportEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->form().examDateText, u"2002年06月01日"_qs);
        QCOMPARE(editor->form().fee, u"60"_qs);
        // A null result reads back as 阳性, so the form is not negative.
        QVERIFY(!editor->form().negative);
        QCOMPARE(env->session->exam().report().result, u"阳性"_qs);
        QVERIFY(!env->session->exam().hasUnsavedChanges());
    }

    void reopenedNullsReachNoLaterSave()
    {
        // Another patient's report in an open editor.
        menuItem("newreport")->trigger();
        ReportEditor* editor = mainWindow->reportEditor();
        QVERIFY(editor);
        child<QLineEdit>(editor, "name_")->setText(u"前一位"_qs);
        child<QLineEdit>(editor, "bed_")->setText(u"12"_qs);
        child<QComboBox>(editor, "hospitalpart")->setCurrentText(u"内科"_qs);
        child<QPlainTextEdit>(editor, "Text2")->setPlainText(u"前一位的图像特征"_qs);
        child<QLineEdit>(editor, "Text4")->setText(u"99"_qs);
        child<QLineEdit>(editor, "Agetext")->setText(u"40"_qs);
        // The picture is set on the session directly, beside the typed fields, so it too must be
        // dropped when the row reopens.
        env->session->exam().setPicture(1, u"/earlier/1.bmp"_qs);

        // Its changes were never saved: reopening asks first, and Cancel keeps everything.
        QueryWindow* query = openQuery();
        query->grid()->setCurrentIndex(query->grid()->model()->index(2, 0)); // 陈六: no fee, few columns
        // Cancel to the save question keeps the query window, its row and the editor's unsaved
        // report.
        env->dialogs.answers.enqueue(UserDialogs::Answer::Cancel);
        click(query, "oopen");
        QCOMPARE(env->dialogs.messageTexts(), QStringList{u"报告尚未保存，是否保存？"_qs});
        QCOMPARE(mainWindow->queryWindow(), query);
        QCOMPARE(currentRow(query), 2);
        QVERIFY(!reportMenu()->isEnabled());
        QCOMPARE(mainWindow->reportEditor(), editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->form().patientName, u"前一位"_qs);
        QCOMPARE(editor->form().fee, u"99"_qs);
        QCOMPARE(env->session->exam().picture(1), u"/earlier/1.bmp"_qs);

        // No discards the earlier report and opens 陈六.
        env->dialogs.answers.enqueue(UserDialogs::Answer::No);
        click(query, "oopen");
        QTRY_VERIFY(!mainWindow->queryWindow());
        editor = mainWindow->reportEditor();
        QVERIFY(editor);
        const ReportForm form = editor->form();
        QCOMPARE(form.patientName, u"陈六"_qs);
        // Columns that are null in 陈六's row come back empty, never filled from the report before.
        QCOMPARE(form.bedNo, QString());
        QCOMPARE(form.department, QString());
        QCOMPARE(form.findings, QString());
        QCOMPARE(form.fee, QString());
        QCOMPARE(child<QLineEdit>(editor, "Agetext")->text(), u"1"_qs);
        QCOMPARE(env->session->exam().picture(1), QString());

        // The save writes the reopened row's nulls, nothing of the earlier patient.
        child<QLineEdit>(editor, "old_")->setText(u"1960年01月01日"_qs);
        editor->saveAction()->trigger();
        auto exam = ExamDatabase::open(examPath);
        VERIFY_SUCCEEDS(exam);
        TableCursor& rows = (*exam)->records();
        int saved = 0;
        // moveFirst and moveNext return results; the loop stops at a failed step or at the end.
        for (auto step = rows.moveFirst(); step && !rows.atEnd(); step = rows.moveNext()) {
            if (rows.value(Col::Name).toString() != u"陈六"_qs)
                continue;
            ++saved;
            QVERIFY(rows.isNull(Col::Bed) && rows.isNull(Col::Department) && rows.isNull(Col::Findings) &&
                    rows.isNull(Col::Image1));
        }
        // Each row named 陈六 must keep bed, department, findings and first picture null; two such
        // rows are expected after the save.
        QCOMPARE(saved, 2);
    }
};

int main(int argc, char** argv)
{
    // A QApplication is needed here because the tests create widgets.
    QApplication app(argc, argv);
    QueryWindowTest test;
    return runOnBothEngines(argc, argv, test);
}
#include "tst_querywindow.moc"
