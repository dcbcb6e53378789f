#pragma once

#include "shell/OutputCommands.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QPrinter>
#include <memory>

class QAction;
class QMdiArea;
class QMenu;
class QToolButton;
class AdjustmentDialog;
class DateRangeBox;
class ImageWindow;
class PreviewPages;
class QueryWindow;
class RegisterBookOutput;
class Session;
class ReportEditor;
class SettingsDialog;
class WorkingCopyFollower;

// The frame of the program: menus, toolbar with the date range, the client area in
// which the query window and the preview pages open, and the status line. 退出 closes
// it with the windows inside it; the report editor and the settings dialog are windows
// of their own that stay open, and the program ends when the last window is closed.
// With no editor open, 退出 first asks about an exam in hand that was never saved (one
// the editor's 预览 handed over, say).
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence: show, check the database paths, take today's date,
    // read the titles, set the caption, the date range and the output state.
    void startUp();

    QMdiArea* clientArea() const { return m_client; }
    DateRangeBox* dateRange() const { return m_dateRange; }
    QPrinter& printer() { return m_printer; }
    void setStatusText(const QString& text);

    // Shows the report editor on the exam in hand: a new one runs its opening steps, an
    // open one comes to the front.
    void showReportEditor();
    // 新建报告 (and the toolbar's 新建): a blank report in the editor. An exam in hand with
    // unsaved changes is asked about first (Cancel keeps it); pictures captured before
    // any patient was typed stay for the report now written.
    void newReport();
    ReportEditor* reportEditor() const;

    // Read once at start-up; the unit name is read again before every report output.
    QString unitName() const { return m_unitName; }
    QString subTitle() const { return m_subTitle; }
    QString numberLabel() const { return m_numberLabel; }
    // The report output re-reads the unit name before every report and keeps it here.
    void setUnitName(const QString& name) { m_unitName = name; }

    // Toolbar buttons are told apart by their key ("new", "open", "save", "print",
    // "view", "captrue", "find", "delete"); null for any other key. "save" saves the open
    // editor's report, and is disabled while no editor is open.
    QAction* toolbarAction(const QString& key) const;
    QToolButton* closePreviewButton() const { return m_closeButton; }

    // The preview pages in the client area and the output commands that draw on them.
    PreviewPages& previewPages() const { return *m_previewPages; }
    OutputCommands& output() const { return *m_output; }
    // Shows the image window (one instance: an open one comes to the front).
    void showImageWindow();
    ImageWindow* imageWindow() const;
    // Shows the adjustment dialog over the image window (one instance).
    void showAdjustmentDialog();
    AdjustmentDialog* adjustmentDialog() const;
    // The register book output, with its progress line and stop button.
    RegisterBookOutput& registerBook() const { return *m_registerBook; }

    // Shows the query window in the client area (one instance: an open one comes to the
    // front). While it is open the 报告 menu is disabled and the toolbar's open, find and
    // delete buttons act on it.
    void showQueryWindow();
    QueryWindow* queryWindow() const;

    // 打开 in the query window: the query window's current row becomes the exam in hand
    // (after asking about unsaved changes of the one there; Cancel keeps everything as it
    // is) and the editor shows it; the query window closes.
    void reopenReport();

    // Shows the settings dialog (one instance: an open one comes to the front),
    // on `page` when it is not negative.
    void showSettings(int page = -1);
    SettingsDialog* settingsDialog() const;

    // No menu of toolbars: the toolbar carries the date range and cannot be hidden.
    QMenu* createPopupMenu() override { return nullptr; }

signals:
    // Start-up found a database path unusable, after telling the user so.
    void databasePathsMissing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A blank report of `day` becomes the exam in hand, numbered when the database answers.
    void startNewExam(const QDate& day);
    void previewFromEditor();
    void buildMenus();
    void buildToolbar();
    QAction* addMenuAction(QMenu* menu, const QString& name, const QString& caption,
                           const QKeySequence& shortcut = {});
    void fillWindowMenu();
    void showHelp();
    void showAbout();
    // The unit name (caption), sub-title and number label, read at start-up and again
    // whenever the settings dialog has stored its values.
    void readTitles();
    void setQueryWindowOpen(bool open);
    // The unsaved-changes question before the exam in hand is left, answered through the
    // open editor when there is one; true when it may be left.
    bool settleExamInHand();

    Session& m_session;
    QMdiArea* m_client;
    DateRangeBox* m_dateRange = nullptr;
    QToolButton* m_closeButton = nullptr;
    QAction* m_closeButtonAction = nullptr;
    QHash<QString, QAction*> m_toolbarActions; // by key
    OutputActions m_outputActions;
    PreviewPages* m_previewPages = nullptr;
    OutputCommands* m_output = nullptr;
    RegisterBookOutput* m_registerBook = nullptr;
    QMenu* m_windowMenu = nullptr;
    QMenu* m_reportMenu = nullptr;
    QPointer<QueryWindow> m_query;
    QPointer<SettingsDialog> m_settings;
    QPrinter m_printer;
    QString m_unitName;
    QString m_subTitle;
    QString m_numberLabel;
    QPointer<ReportEditor> m_reporter;
    QPointer<QWidget> m_about;
    QPointer<QWidget> m_help;
    QPointer<ImageWindow> m_imageWindow;
    // The working copy of the selected slot's picture lives as long as this window.
    std::unique_ptr<WorkingCopyFollower> m_workingCopy;
    QPointer<AdjustmentDialog> m_adjustment;
};
