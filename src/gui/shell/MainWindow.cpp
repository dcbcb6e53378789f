/*
 * Builds and drives the program frame: menus, a toolbar whose buttons are looked up by key, an MDI
 * client area and a status line. The frame creates the output objects (PreviewPages,
 * OutputCommands, RegisterBookOutput) and a WorkingCopyFollower, which it registers on the
 * Session. The report editor, image window and settings dialog are separate top-level windows;
 * each is created on first use and then reused. The query window lives inside the client area, and
 * while it is open the 报告 menu is disabled and open/find/delete are enabled. startUp runs after
 * construction: it reports an unreadable settings file, checks the database paths, starts a new
 * exam, reads the titles and sets the date range.
 */
#include "shell/MainWindow.h"

#include "common/PictureFetching.h"
#include "common/ShowMaximized.h"

#include "backup/BackupReminder.h"
#include "editor/ExamNumbering.h"
#include "editor/ReportEditor.h"
#include "editor/UnsavedReport.h"
#include "imaging/AdjustmentDialog.h"
#include "imaging/ImageWindow.h"
#include "imaging/MainView.h"
#include "imaging/WorkingCopyFollower.h"
#include "query/QueryWindow.h"
#include "render/PreviewPages.h"
#include "settings/SettingsDialog.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "shell/AboutBox.h"
#include "shell/DatabasePaths.h"
#include "shell/DateRangeBox.h"
#include "shell/HelpWindow.h"
#include "shell/OutputCommands.h"
#include "shell/RegisterBookOutput.h"
#include "shell/StartupDatabaseCheck.h"
#include "store/SettingsStore.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace
{
const QString kCaptionSuffix = QStringLiteral("\u3000B 超 图 文 管 理 系 统");
}

MainWindow::MainWindow(Session& session, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_client(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("B超图文管理系统"));
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_client->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_client->setBackground(palette().brush(QPalette::Dark));
    // A window shown over the maximized query window (a preview page) keeps its own size
    // and place, and the query window stays maximized.
    m_client->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_client);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    buildMenus();
    buildToolbar();
    m_outputActions.modeLabel = new QLabel(this);
    m_outputActions.modeLabel->setObjectName(QStringLiteral("outputMode"));
    statusBar()->addPermanentWidget(m_outputActions.modeLabel);
    // The preview pages read the zoom ratio through a lambda because m_output is only created on
    // the next line. The lambda runs later, once both objects exist.
    m_previewPages = new PreviewPages(*this, *m_client, m_printer, *m_closeButtonAction,
                                      [this] { return m_output->ratio(); });
    m_output = new OutputCommands(*this, m_outputActions, m_session, m_printer, *m_previewPages);
    m_workingCopy = std::make_unique<WorkingCopyFollower>(m_session);
    // Registered on the session; the destructor clears it again if the session still points here.
    m_session.workingCopyRefresh = m_workingCopy.get();
    m_registerBook = new RegisterBookOutput(*this, m_session, *m_output, *m_previewPages);
    // Register book drawing reaches OutputCommands as a callback, because OutputCommands is built
    // before RegisterBookOutput.
    m_output->setRegisterBookRenderer([book = m_registerBook] { return book->draw(); });
    // Every settings store change rereads the titles and caption, so an applied setting shows in
    // the frame at once.
    connect(&m_session.settings(), &SettingsStore::changed, this, &MainWindow::readTitles);
}

MainWindow::~MainWindow()
{
    // The query window closes with the frame; the frame's menus and buttons are gone by then.
    if (m_query)
        m_query->disconnect(this);
    // The separate windows are not children of the frame (退出 must not close them),
    // but they live on the same session and go with the frame.
    delete m_reporter;
    delete m_settings;
    // The image window and the adjustment dialog over it use the working copy: they go
    // before it does.
    delete m_imageWindow;
    // Cleared only when the session still holds this frame's follower, so a pointer set by other
    // code is left alone.
    if (m_session.workingCopyRefresh == m_workingCopy.get())
        m_session.workingCopyRefresh = nullptr;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // An open editor stays and asks itself when it closes.
    if (!m_reporter && !settleExamInHand()) {
        event->ignore();
        return;
    }
    // The windows inside the frame close with it; a register book preview being drawn
    // stops rather than go on adding pages to a closed frame.
    m_output->requestStop();
    m_previewPages->closePreviewPages();
    m_client->closeAllSubWindows();
    QMainWindow::closeEvent(event);
}

QAction* MainWindow::addMenuAction(QMenu* menu, const QString& name, const QString& caption,
                                   const QKeySequence& shortcut)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    // An empty key sequence, the default, leaves the action without a shortcut.
    action->setShortcut(shortcut);
    return action;
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("menuFile"));
    connect(addMenuAction(file, QStringLiteral("newreport"), QStringLiteral("新建报告"),
                          QKeySequence(Qt::CTRL | Qt::Key_N)),
            &QAction::triggered, this, &MainWindow::newReport);
    file->addSeparator();
    // The output actions are only stored here, not connected; m_outputActions is handed to
    // OutputCommands in the constructor.
    m_outputActions.printSetup =
        addMenuAction(file, QStringLiteral("printsetup"), QStringLiteral("打印设置..."));
    m_outputActions.printPreview =
        addMenuAction(file, QStringLiteral("printpreview"), QStringLiteral("打印预览"));
    m_outputActions.print = addMenuAction(file, QStringLiteral("print"), QStringLiteral("打印"),
                                          QKeySequence(Qt::CTRL | Qt::Key_P));
    m_outputActions.exportPdf =
        addMenuAction(file, QStringLiteral("exportpdf"), QStringLiteral("导出PDF..."));
    file->addSeparator();
    connect(addMenuAction(file, QStringLiteral("quit"), QStringLiteral("退出")), &QAction::triggered, this,
            &QWidget::close);

    QAction* capture = menuBar()->addAction(QStringLiteral("采集图像(&C)"));
    capture->setObjectName(QStringLiteral("capture"));
    connect(capture, &QAction::triggered, this, &MainWindow::showImageWindow);

    QMenu* report = menuBar()->addMenu(QStringLiteral("报告(&R)"));
    report->setObjectName(QStringLiteral("menuReport"));
    m_reportMenu = report;
    m_outputActions.design = addMenuAction(report, QStringLiteral("design"), QStringLiteral("报告设计"));
    m_outputActions.review = addMenuAction(report, QStringLiteral("review"), QStringLiteral("预览报告"));
    // 报告设计 opens the editor and from then on enables 预览报告.
    connect(m_outputActions.design, &QAction::triggered, this, [this] {
        showReportEditor();
        m_outputActions.review->setEnabled(true);
    });
    m_outputActions.closeView =
        addMenuAction(report, QStringLiteral("closeview"), QStringLiteral("关闭预览"));

    QMenu* zoom = menuBar()->addMenu(QStringLiteral("预览比(&V)"));
    zoom->setObjectName(QStringLiteral("menuZoom"));
    const QStringList zoomNames{QStringLiteral("zoom100"), QStringLiteral("zoom75"), QStringLiteral("zoom50"),
                                QStringLiteral("zoom25")};
    const QStringList zoomCaptions{QStringLiteral("100%视图"), QStringLiteral("75%视图"),
                                   QStringLiteral("50%视图"), QStringLiteral("25%视图")};
    for (int i = 0; i < zoomNames.size(); ++i) {
        QAction* item = addMenuAction(zoom, zoomNames[i], zoomCaptions[i]);
        item->setCheckable(true);
        // 75% starts checked. The four zoom items are checkable, but no action group is made for
        // them here.
        item->setChecked(i == 1);
        m_outputActions.zoom[i] = item;
    }

    QAction* settings = menuBar()->addAction(QStringLiteral("设置(&S)"));
    settings->setObjectName(QStringLiteral("settings"));
    // A lambda is used so that triggered's checked flag is not passed on as the page number.
    connect(settings, &QAction::triggered, this, [this] { showSettings(); });
    QAction* query = menuBar()->addAction(QStringLiteral("查询(&X)"));
    query->setObjectName(QStringLiteral("query"));
    connect(query, &QAction::triggered, this, &MainWindow::showQueryWindow);

    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    m_windowMenu->setObjectName(QStringLiteral("menuWindow"));
    // The menu is rebuilt each time it opens, so it always lists the current sub-windows.
    connect(m_windowMenu, &QMenu::aboutToShow, this, &MainWindow::fillWindowMenu);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("menuHelp"));
    connect(addMenuAction(help, QStringLiteral("helptopics"), QStringLiteral("帮助主题..."),
                          QKeySequence(Qt::Key_F1)),
            &QAction::triggered, this, &MainWindow::showHelp);
    help->addSeparator();
    connect(addMenuAction(help, QStringLiteral("about"), QStringLiteral("关于...")), &QAction::triggered,
            this, &MainWindow::showAbout);
}

void MainWindow::buildToolbar()
{
    QToolBar* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setObjectName(QStringLiteral("Toolbar1"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    struct Button {
        const char16_t* caption;
        const char* key;
        QStyle::StandardPixmap icon;
    };
    // A null caption marks a separator. Each key serves as the toolbarAction lookup name, as the
    // object name suffix and as the action's data.
    const Button buttons[] = {
        {u"新建", "new", QStyle::SP_FileIcon},
        {u"打开", "open", QStyle::SP_DialogOpenButton},
        {u"保存", "save", QStyle::SP_DialogSaveButton},
        {nullptr, nullptr, {}},
        {u"打印", "print", QStyle::SP_ComputerIcon},
        {u"预览", "view", QStyle::SP_FileDialogContentsView},
        {nullptr, nullptr, {}},
        {u"采集", "captrue", QStyle::SP_DesktopIcon},
        {u"查找", "find", QStyle::SP_FileDialogDetailedView},
        {u"删除", "delete", QStyle::SP_TrashIcon},
    };
    for (const Button& button : buttons) {
        if (!button.caption) {
            bar->addSeparator();
            continue;
        }
        QAction* action =
            bar->addAction(style()->standardIcon(button.icon), QString::fromUtf16(button.caption));
        action->setObjectName(QStringLiteral("tb_") + QLatin1String(button.key));
        action->setData(QLatin1String(button.key));
        m_toolbarActions.insert(QLatin1String(button.key), action);
    }
    m_outputActions.printButton = toolbarAction(QStringLiteral("print"));
    m_outputActions.viewButton = toolbarAction(QStringLiteral("view"));

    connect(toolbarAction(QStringLiteral("new")), &QAction::triggered, this, &MainWindow::newReport);
    // 保存 saves the open editor's report; without an editor there is nothing to save.
    QAction* save = toolbarAction(QStringLiteral("save"));
    // Stays disabled until an editor exists; showReportEditor enables it and the editor's closed
    // handler disables it again.
    save->setEnabled(false);
    connect(save, &QAction::triggered, this, [this] {
        if (m_reporter)
            m_reporter->save();
    });
    connect(toolbarAction(QStringLiteral("captrue")), &QAction::triggered, this,
            &MainWindow::showImageWindow);
    // Open, find and delete press the query window's buttons; they wait for it, disabled.
    const std::pair<const char*, void (QueryWindow::*)()> queryButtons[] = {
        {"open", &QueryWindow::reopenCurrentRow},
        {"find", &QueryWindow::find},
        {"delete", &QueryWindow::deleteCurrentRow},
    };
    // Each action calls its QueryWindow member through the stored pointer, and only while a query
    // window exists.
    for (const auto& [key, command] : queryButtons) {
        QAction* action = toolbarAction(QLatin1String(key));
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, [this, command] {
            if (m_query)
                (m_query->*command)();
        });
    }

    // The 预览 button also carries the output mode menu; one of its items is checked.
    auto* modeMenu = new QMenu(this);
    modeMenu->setObjectName(QStringLiteral("viewModeMenu"));
    // Action groups are exclusive by default, so checking one output mode unchecks the other. The
    // same holds for the two scope items below.
    auto* modes = new QActionGroup(modeMenu);
    m_outputActions.reportMode = modeMenu->addAction(QStringLiteral("报告"));
    m_outputActions.reportMode->setData(QStringLiteral("reporter"));
    m_outputActions.bookMode = modeMenu->addAction(QStringLiteral("报表"));
    m_outputActions.bookMode->setData(QStringLiteral("table"));
    for (QAction* mode : {m_outputActions.reportMode, m_outputActions.bookMode}) {
        mode->setCheckable(true);
        modes->addAction(mode);
    }
    // Which exams 报表 holds: every one, or those of the date range beside the button.
    modeMenu->addSection(QStringLiteral("报表范围"));
    auto* scopes = new QActionGroup(modeMenu);
    m_outputActions.bookAll = modeMenu->addAction(QStringLiteral("全部"));
    m_outputActions.bookAll->setObjectName(QStringLiteral("bookAll"));
    m_outputActions.bookInRange = modeMenu->addAction(QStringLiteral("日期范围内"));
    m_outputActions.bookInRange->setObjectName(QStringLiteral("bookInRange"));
    for (QAction* scope : {m_outputActions.bookAll, m_outputActions.bookInRange}) {
        scope->setCheckable(true);
        scopes->addAction(scope);
    }
    QAction* view = m_outputActions.viewButton;
    view->setMenu(modeMenu);
    // With this popup mode, the main part of the button triggers 预览 and its arrow opens the mode
    // menu.
    if (auto* viewButton = qobject_cast<QToolButton*>(bar->widgetForAction(view)))
        viewButton->setPopupMode(QToolButton::MenuButtonPopup);

    m_dateRange = new DateRangeBox(m_session.clock(), bar);
    bar->addWidget(m_dateRange);

    m_closeButton = new QToolButton(bar);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QStringLiteral("关闭"));
    m_outputActions.closeButton = m_closeButton;
    // Shown while preview pages are counted (PreviewPages).
    m_closeButtonAction = bar->addWidget(m_closeButton);
    m_closeButtonAction->setObjectName(QStringLiteral("closeButtonAction"));
    m_closeButtonAction->setVisible(false);
}

QAction* MainWindow::toolbarAction(const QString& key) const
{
    // Returns null for a key that is not in the table.
    return m_toolbarActions.value(key);
}

void MainWindow::setStatusText(const QString& text)
{
    statusBar()->showMessage(text);
}

void MainWindow::showReportEditor()
{
    // One editor is kept until it reports closed; until then each request only brings it forward.
    if (!m_reporter) {
        m_reporter = new ReportEditor(m_session);
        connect(m_reporter, &ReportEditor::statusTextChanged, this, &MainWindow::setStatusText);
        connect(m_reporter, &ReportEditor::previewRequested, this, &MainWindow::previewFromEditor);
        // The editor's 打印 and 导出PDF produce the report in hand, whatever was previewed last.
        connect(m_reporter, &ReportEditor::outputRequested, this, [this](EditorOutput output) {
            m_output->chooseMode(OutputMode::Report);
            if (output == EditorOutput::Print)
                m_output->print();
            else
                m_output->exportPdf();
        });
        connect(m_reporter, &ReportEditor::reportSaved, this,
                [this] { setStatusText(QStringLiteral("报告已保存")); });
        // It deletes itself once its close is over; the next one is a new editor.
        connect(m_reporter, &ReportEditor::closed, this, [this] {
            m_reporter = nullptr;
            toolbarAction(QStringLiteral("save"))->setEnabled(false);
        });
        // 保存 is enabled exactly while an editor exists.
        toolbarAction(QStringLiteral("save"))->setEnabled(true);
        // The editor's own capture action opens the same image window as the menu and toolbar.
        connect(m_reporter->captureAction(), &QAction::triggered, this, &MainWindow::showImageWindow);
        showMaximizedOnScreen(m_reporter);
    } else {
        m_reporter->show();
    }
    m_reporter->raise();
    m_reporter->activateWindow();
}

void MainWindow::newReport()
{
    ExamInHand& exam = m_session.exam();
    // An exam that is only waiting for a patient is replaced without asking. Otherwise an
    // unsettled exam cancels the new report.
    if (!exam.awaitsPatient() && !settleExamInHand())
        return;
    startNewExam(m_session.clock().today());
    showReportEditor();
}

void MainWindow::startNewExam(const QDate& day)
{
    m_session.exam().startNew(ReportEntry::blankForm(day, m_session.settings()));
    // The day's next free exam number, looked up off the window's thread (a server may be
    // slow to answer); the blank day number stays when the database cannot tell.
    runInBackground(
        this,
        [location = m_session.settings().read(SettingsKeys::ExamDatabase), day](BackgroundJob&) {
            // The database location and the day are captured when the job starts, so a settings
            // change during the lookup does not redirect it.
            return ExamNumbering::nextExamNumber(location, day);
        },
        [this](const Result<QString>& number) {
            if (number)
                m_session.exam().assignExamNumber(*number);
        });
}

bool MainWindow::settleExamInHand()
{
    // With an editor open, the editor decides. Otherwise UnsavedReport::settle gets a save
    // callback, whose answer is whether a row was written.
    if (m_reporter)
        return m_reporter->settleUnsaved();
    return UnsavedReport::settle(m_session, [this] {
        const bool saved = ReportSaver::wroteRow(ReportSaver::save(m_session));
        if (saved)
            setStatusText(QStringLiteral("报告已保存"));
        return saved;
    });
}

void MainWindow::previewFromEditor()
{
    // The preview is shown here, also after 退出 closed the frame while the editor
    // stayed open.
    if (!isVisible())
        showMaximizedOnScreen(this);
    m_output->previewFromEditor();
}

ReportEditor* MainWindow::reportEditor() const
{
    return m_reporter;
}

void MainWindow::showImageWindow()
{
    if (!m_imageWindow) {
        // Created without a parent, so it is a top-level window that closing the frame does not
        // close; the destructor deletes it.
        m_imageWindow = new ImageWindow(m_session, nullptr);
        connect(m_imageWindow, &ImageWindow::statusTextChanged, this, &MainWindow::setStatusText);
        connect(m_imageWindow, &ImageWindow::adjustmentAsked, this, &MainWindow::showAdjustmentDialog);
        showMaximizedOnScreen(m_imageWindow);
    } else {
        m_imageWindow->show();
    }
    m_imageWindow->raise();
    m_imageWindow->activateWindow();
}

ImageWindow* MainWindow::imageWindow() const
{
    return m_imageWindow;
}

void MainWindow::showAdjustmentDialog()
{
    if (!m_imageWindow)
        return;
    // Built once and reused; later requests only show and raise it.
    if (!m_adjustment) {
        // A tool window of the image window: it stays above it and closes with it.
        m_adjustment = new AdjustmentDialog(m_session, *m_workingCopy, m_imageWindow);
        // Adjusted pictures are drawn over the image window's main view, and a picture saved as
        // new fills the selected slot.
        connect(m_adjustment, &AdjustmentDialog::pictureAdjusted, m_imageWindow->mainView(),
                &MainView::drawOver);
        connect(m_adjustment, &AdjustmentDialog::savedAsNewPicture, m_imageWindow,
                &ImageWindow::fillSelectedSlot);
    }
    m_adjustment->show();
    m_adjustment->raise();
    m_adjustment->activateWindow();
}

AdjustmentDialog* MainWindow::adjustmentDialog() const
{
    return m_adjustment;
}

void MainWindow::showQueryWindow()
{
    // A second request only activates the existing sub-window.
    if (m_query) {
        if (auto* window = qobject_cast<QMdiSubWindow*>(m_query->parentWidget()))
            m_client->setActiveSubWindow(window);
        return;
    }
    m_query = QueryWindow::open(m_session, *m_dateRange);
    // A null result from open leaves the frame's menus and buttons as they were.
    if (!m_query)
        return;
    // The query's listings are wide: what is printed next is laid out across the sheet.
    m_printer.setPageOrientation(QPageLayout::Landscape);
    QMdiSubWindow* window = m_client->addSubWindow(m_query);
    window->setObjectName(QStringLiteral("sqlformWindow"));
    // Closing the sub-window deletes it. The destroyed handler below then puts the menu and
    // buttons back into their closed state.
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_query, &QueryWindow::reopenRequested, this, &MainWindow::reopenReport);
    connect(m_query, &QObject::destroyed, this, [this] { setQueryWindowOpen(false); });
    setQueryWindowOpen(true);
    window->showMaximized();
}

QueryWindow* MainWindow::queryWindow() const
{
    return m_query;
}

void MainWindow::setQueryWindowOpen(bool open)
{
    // The 报告 menu is off and the three query buttons are on while the query window is open;
    // closing it reverses both.
    m_reportMenu->menuAction()->setEnabled(!open);
    for (const char* key : {"open", "find", "delete"})
        toolbarAction(QLatin1String(key))->setEnabled(open);
}

void MainWindow::reopenReport()
{
    if (!m_query)
        return;
    // Read before the question: a row that cannot be read leaves the exam in hand alone.
    const std::optional<StoredExam> stored = m_query->currentRowExam();
    if (!stored)
        return;
    // Pictures another workstation captured come from the server before the question:
    // the exam in hand is left only for a report that can be shown whole.
    PictureFetching::fetchForRow(
        m_query, m_query->examDatabaseLocation(), stored->row,
        QStringList(stored->pictures.cbegin(), stored->pictures.cend()), stored->fetched.held,
        [this, stored = *stored](const PictureCache::Fetched& fetched) mutable {
            // The fetch completes later, and by then the query window may already be gone.
            if (!m_query)
                return;
            PictureFetching::warnOfRefused(
                m_session.dialogs(),
                PictureCache::refusedLines(QStringList(stored.pictures.cbegin(), stored.pictures.cend()),
                                           fetched.refused));
            // Settling comes only after the fetch, so a refusal leaves the exam in hand untouched.
            if (!settleExamInHand())
                return;
            // The lambda's own copy of the row takes the fetch result before it becomes the exam
            // in hand.
            stored.fetched = fetched;
            m_session.exam().reopen(stored);
            // Closing the query's sub-window deletes it, which turns 报告 back on before the editor
            // shows.
            m_query->parentWidget()->close();
            showReportEditor();
        });
}

void MainWindow::fillWindowMenu()
{
    m_windowMenu->clear();
    const QList<QMdiSubWindow*> windows = m_client->subWindowList();
    for (QMdiSubWindow* window : windows) {
        QAction* item = m_windowMenu->addAction(window->windowTitle());
        item->setCheckable(true);
        // Each item is checked only for the sub-window that is active while the menu opens.
        item->setChecked(window == m_client->activeSubWindow());
        connect(item, &QAction::triggered, this, [this, window] { m_client->setActiveSubWindow(window); });
    }
}

namespace
{
void bringToFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void MainWindow::showHelp()
{
    // Help and about are created once with the frame as parent; later requests only bring them
    // forward.
    if (!m_help)
        m_help = new HelpWindow(this);
    bringToFront(m_help);
}

void MainWindow::showAbout()
{
    if (!m_about)
        m_about = new AboutBox(m_session.dialogs(), this);
    bringToFront(m_about);
}

void MainWindow::showSettings(int page)
{
    // Created once and reused. The frame passes itself in, and the destructor deletes the dialog.
    if (!m_settings)
        m_settings = new SettingsDialog(m_session, this);
    m_settings->show();
    // A negative page leaves the dialog on whichever page it already shows.
    if (page >= 0)
        m_settings->showPage(page);
    m_settings->raise();
    m_settings->activateWindow();
}

void MainWindow::readTitles()
{
    const SettingsStore& settings = m_session.settings();
    m_unitName = settings.read(SettingsKeys::Unit);
    m_subTitle = settings.read(SettingsKeys::SubTitle);
    m_numberLabel = settings.read(SettingsKeys::NumberLabel);
    // The caption is the unit name followed by the fixed suffix, so an empty unit name leaves only
    // the suffix.
    setWindowTitle(m_unitName + kCaptionSuffix);
    const QString unitHint = QStringLiteral("请在“设置”中填写医院名称");
    // The hint is cleared only while it is still the message shown, so other status text is kept.
    if (m_unitName.isEmpty())
        statusBar()->showMessage(unitHint);
    else if (statusBar()->currentMessage() == unitHint)
        statusBar()->clearMessage();
}

SettingsDialog* MainWindow::settingsDialog() const
{
    return m_settings;
}

void MainWindow::startUp()
{
    // The frame is shown first, so the warnings and the settings dialog appear over it.
    showMaximizedOnScreen(this);
    if (const QString reason = m_session.settings().unreadableReason(); !reason.isEmpty())
        m_session.dialogs().warn(
            QStringLiteral("设置文件无法读取（%1）：%2\r该文件已原样保留，下次保存设置前会另存一份副本。")
                .arg(reason, QDir::toNativeSeparators(m_session.settings().filePath())));
    // With unusable paths, the settings dialog opens on its database page and databasePathsMissing
    // is emitted. Start-up then continues with the steps below.
    if (!checkDatabasePaths(m_session.settings(), m_session.dialogs())) {
        m_session.dialogs().inform(QStringLiteral("请指定系统数据库！"));
        // Not modal: start-up goes on while the dialog waits on its database page.
        showSettings(SettingsDialog::Databases);
        emit databasePathsMissing();
    } else {
        (new StartupDatabaseCheck(m_session.dialogs(), this))
            ->start(m_session.settings().read(SettingsKeys::ExamDatabase));
        if (const std::optional<QString> reminder =
                BackupReminder::due(m_session.settings(), m_session.clock().today()))
            m_session.dialogs().inform(*reminder);
    }
    // The start-up day is fixed once and used for the first new exam.
    m_session.startupDate = m_session.clock().today();
    startNewExam(m_session.startupDate);
    QApplication::processEvents();

    readTitles();
    // The date range ends today and begins 30 days earlier.
    m_dateRange->setInitialRange(m_session.clock().today());
    // Printing starts in portrait; showQueryWindow switches to landscape when the query window
    // opens.
    m_printer.setPageOrientation(QPageLayout::Portrait);
}
