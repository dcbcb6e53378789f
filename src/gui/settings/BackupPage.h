#pragma once

#include "backup/BackupRestore.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class BackgroundJob;
class BackupWork;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class Session;

// Page "备份": the folder backups go to (a USB disk, a network share), 立即备份, 检查备份,
// 从备份恢复 and the start-up reminder's number of days. The work runs off the window's
// thread with a progress bar and 取消; closing the dialog cancels it. A restore that the
// doctor agrees to use is handed to the dialog, which points the settings at it.
class BackupPage final : public QWidget
{
    Q_OBJECT
public:
    explicit BackupPage(Session& session, QWidget* parent = nullptr);
    ~BackupPage() override;

    // The stored values; a server exam database shows what is backed up instead.
    void setValues(const QString& folder, const QString& reminderDaysText, bool serverDatabase);
    QString folder() const;
    // Empty while the default is shown and none was stored, so an untouched page writes nothing.
    QString reminderDaysText() const;

signals:
    // The doctor chose to use a restored backup from now on.
    void restoredDataChosen(const BackupRestore::Restored& restored);

private:
    void backUpNow();
    void verifyBackup();
    void restoreBackup();
    QString chooseFolder(const QString& title, const QString& start);
    // Runs `work` on a job of the page's own, the bar following it, then `done` here.
    template <typename Value>
    void runWork(const QString& caption, std::function<Value(BackupWork&)> work,
                 std::function<void(const Value&, bool cancelled)> done);
    void setWorking(bool working, const QString& caption = {});
    void showLastBackup();

    Session& m_session;
    QLabel* m_serverNote;
    QLineEdit* m_folder;
    QLabel* m_last;
    QSpinBox* m_days;
    QPushButton* m_backUp;
    QPushButton* m_verify;
    QPushButton* m_restore;
    QLabel* m_working;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QString m_storedDaysText;
    QPointer<BackgroundJob> m_job;
};
