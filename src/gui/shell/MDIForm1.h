#pragma once

#include <QMainWindow>
#include <QPrinter>

class QAction;
class QMdiArea;
class QMenu;
class QToolButton;
class DateRangeBox;
class Session;

// The frame of the program: menus, toolbar with the date range, the client area in
// which the query window and the preview pages open, and the status line.
class MDIForm1 final : public QMainWindow {
    Q_OBJECT
public:
    explicit MDIForm1(Session& session, QWidget* parent = nullptr);

    // The start-up sequence: show, check the database paths, take today's date,
    // read the titles, set the caption, the date range and the output state.
    void startUp();

    Session& session() const { return m_session; }
    QMdiArea* clientArea() const { return m_client; }
    DateRangeBox* dateRange() const { return m_dateRange; }
    QPrinter& printer() { return m_printer; }
    void setStatusText(const QString& text);

    // Read once at start-up; the unit name is read again before every report output.
    QString unitName() const { return m_unitName; }
    QString subTitle() const { return m_subTitle; }
    QString numberLabel() const { return m_numberLabel; }

    // Toolbar buttons are told apart by their key ("new", "open", "save", "print",
    // "view", "captrue", "find", "delete").
    QAction* toolbarAction(const QString& key) const;
    QToolButton* closePreviewButton() const { return m_closeButton; }

signals:
    // Start-up found a database path unusable, after telling the user so.
    void databasePathsMissing();

private:
    void buildMenus();
    void buildToolbar();
    QAction* addMenuAction(QMenu* menu, const QString& name, const QString& caption,
                           const QKeySequence& shortcut = {});
    void fillWindowMenu();
    void showHelp();
    void showAbout();

    Session& m_session;
    QMdiArea* m_client;
    DateRangeBox* m_dateRange = nullptr;
    QToolButton* m_closeButton = nullptr;
    QMenu* m_windowMenu = nullptr;
    QPrinter m_printer;
    QString m_unitName;
    QString m_subTitle;
    QString m_numberLabel;
};
