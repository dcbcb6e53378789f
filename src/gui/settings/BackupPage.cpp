/*
 * Builds the settings page for backups: a folder field, the date of the last backup, the reminder
 * days, and three actions that each run on a BackgroundJob through runWork. runWork disables the
 * actions, shows the caption, bar and 取消, and hands the job's result to a completion callback,
 * which re-enables them and reports the outcome in a dialog. The action buttons stay disabled
 * until that callback runs, so one job runs at a time. A finished backup records its date and
 * folder in the settings; a restore the user accepts is passed on through restoredDataChosen.
 */
#include "settings/BackupPage.h"

#include "backup/BackupCheck.h"
#include "backup/BackupReminder.h"
#include "backup/BackupWork.h"
#include "backup/ExamBackup.h"
#include "common/NonDefaultButton.h"
#include "shared/BackgroundJob.h"
#include "shared/Clock.h"
#include "shared/Session.h"
#include "shared/UserDialogs.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

namespace
{
// A long list of damaged files keeps the box on the screen.
QString firstLines(const QStringList& lines, int shown = 15)
{
    // Lines are joined with carriage returns like the other dialog texts; e.g. 20 lines with shown
    // 15 give the first 15 lines and then "另有 5 个".
    QString text = lines.mid(0, shown).join(QLatin1Char('\r'));
    if (lines.size() > shown)
        text += QStringLiteral("\r……另有 %1 个").arg(lines.size() - shown);
    return text;
}
} // namespace

BackupPage::BackupPage(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_serverNote(new QLabel(this)), m_folder(new QLineEdit(this)),
      m_last(new QLabel(this)), m_days(new QSpinBox(this)),
      m_backUp(makeNonDefaultButton(QStringLiteral("立即备份"), this)),
      m_verify(makeNonDefaultButton(QStringLiteral("检查备份..."), this)),
      m_restore(makeNonDefaultButton(QStringLiteral("从备份恢复..."), this)), m_working(new QLabel(this)),
      m_progress(new QProgressBar(this)), m_cancel(makeNonDefaultButton(QStringLiteral("取消"), this))
{
    setObjectName(QStringLiteral("backupPage"));
    m_serverNote->setObjectName(QStringLiteral("backupServerNote"));
    m_serverNote->setWordWrap(true);
    m_serverNote->setText(
        QStringLiteral("检查记录在数据库服务器上，由信息科在服务器上用 pg_dump 备份（见使用说明）；"
                       "这里只备份本机的设置和用户辞典。"));
    m_folder->setObjectName(QStringLiteral("backupFolder"));
    m_folder->setToolTip(QStringLiteral("U盘或网络共享上的文件夹；每次备份在其中新建一个带日期的文件夹"));
    auto* browse = makeNonDefaultButton(QStringLiteral("浏览..."), this);
    browse->setObjectName(QStringLiteral("browseBackupFolder"));
    m_last->setObjectName(QStringLiteral("lastBackup"));
    m_days->setObjectName(QStringLiteral("backupReminderDays"));
    // Zero is the minimum and is shown as 不提醒 through the special value text; nothing above 365
    // can be entered.
    m_days->setRange(0, 365);
    m_days->setSuffix(QStringLiteral(" 天"));
    m_days->setSpecialValueText(QStringLiteral("不提醒"));
    m_backUp->setObjectName(QStringLiteral("backUpNow"));
    m_verify->setObjectName(QStringLiteral("verifyBackup"));
    m_restore->setObjectName(QStringLiteral("restoreBackup"));
    m_working->setObjectName(QStringLiteral("backupWorking"));
    m_progress->setObjectName(QStringLiteral("backupProgress"));
    // Percentages, the same unit the job's progress hook reports.
    m_progress->setRange(0, 100);
    m_cancel->setObjectName(QStringLiteral("cancelBackup"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    auto* where = new QGroupBox(QStringLiteral("备份到"), this);
    auto* whereLayout = new QFormLayout(where);
    whereLayout->addRow(QStringLiteral("备份文件夹："), folderRow);
    whereLayout->addRow(QStringLiteral("上次备份："), m_last);
    whereLayout->addRow(QStringLiteral("超过几天未备份时在启动时提醒："), m_days);

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_backUp);
    actions->addWidget(m_verify);
    actions->addWidget(m_restore);
    actions->addStretch();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_working);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_serverNote);
    layout->addWidget(where);
    layout->addLayout(actions);
    layout->addLayout(progressRow);
    layout->addStretch();
    // Starts idle: caption, bar and 取消 stay hidden until runWork begins.
    setWorking(false);

    connect(browse, &QPushButton::clicked, this, [this] {
        // An empty result means the dialog was cancelled and leaves the field unchanged; the
        // chosen path is shown with native separators, which the actions turn back before use.
        if (const QString chosen = chooseFolder(QStringLiteral("选择备份文件夹"), folder());
            !chosen.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(chosen));
    });
    connect(m_backUp, &QPushButton::clicked, this, &BackupPage::backUpNow);
    connect(m_verify, &QPushButton::clicked, this, &BackupPage::verifyBackup);
    connect(m_restore, &QPushButton::clicked, this, &BackupPage::restoreBackup);
    // Only asks the job to stop; the page returns to idle when the job's finished signal arrives,
    // not here.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_job)
            m_job->cancel();
    });
}

// The job is a child: destroying it cancels the work and waits for it to stop.
BackupPage::~BackupPage() = default;

void BackupPage::setValues(const QString& folder, const QString& reminderDaysText, bool serverDatabase)
{
    m_folder->setText(folder);
    // Kept so reminderDaysText can tell a default that was never stored from one the page read
    // back.
    m_storedDaysText = reminderDaysText;
    bool number = false;
    const int days = reminderDaysText.toInt(&number);
    // A stored value that is not a number or is negative shows the default; e.g. "abc" or "-3"
    // show BackupReminder::DefaultDays, while "0" shows 不提醒.
    m_days->setValue(number && days >= 0 ? days : BackupReminder::DefaultDays);
    m_serverNote->setVisible(serverDatabase);
    showLastBackup();
}

QString BackupPage::folder() const
{
    return m_folder->text().trimmed();
}

QString BackupPage::reminderDaysText() const
{
    // e.g. with nothing stored and the default still shown the result is empty; with "7" stored,
    // even a value equal to the default comes back as a number.
    if (m_storedDaysText.isEmpty() && m_days->value() == BackupReminder::DefaultDays)
        return {};
    return QString::number(m_days->value());
}

void BackupPage::showLastBackup()
{
    m_last->setText(BackupReminder::lastBackupText(m_session.settings()));
}

QString BackupPage::chooseFolder(const QString& title, const QString& start)
{
    // With no start folder the dialog opens at the home folder.
    return m_session.dialogs().existingFolder({title, {}, start.isEmpty() ? QDir::homePath() : start});
}

void BackupPage::setWorking(bool working, const QString& caption)
{
    m_backUp->setEnabled(!working);
    m_verify->setEnabled(!working);
    m_restore->setEnabled(!working);
    m_working->setText(caption);
    m_working->setVisible(working);
    m_progress->setVisible(working);
    // Reset on every change of state, so a new job's bar starts at 0 and not at the last job's
    // percentage.
    m_progress->setValue(0);
    m_cancel->setVisible(working);
}

template <typename Value>
void BackupPage::runWork(const QString& caption, std::function<Value(BackupWork&)> work,
                         std::function<void(const Value&, bool cancelled)> done)
{
    // Parented to the page, so the page's destruction ends the job; m_job is a QPointer and
    // becomes null by itself if the job is destroyed first.
    auto* job = new BackgroundJob(this);
    m_job = job;
    setWorking(true, caption);
    // Shared between the worker, which fills it, and the finished handler, which reads it; it
    // lives on the heap because runWork returns before either runs.
    auto result = std::make_shared<std::optional<Value>>();
    connect(job, &BackgroundJob::progressChanged, m_progress, &QProgressBar::setValue);
    connect(job, &BackgroundJob::finished, this, [this, job, result, done] {
        // Read before the job is scheduled for deletion; the flag only chooses how done words its
        // message.
        const bool cancelled = job->cancelRequested();
        job->deleteLater();
        m_job = nullptr;
        setWorking(false);
        // Dereferenced twice: the shared pointer, then the optional that holds work's return
        // value.
        done(**result, cancelled);
    });
    job->start([result, work](BackgroundJob& running) {
        BackupWork control;
        // The BackupWork hooks forward to the running job: cancellation is polled from its atomic
        // flag and progress is reported as a percentage, both from the worker thread.
        control.cancelled = [&running] { return running.cancelRequested().load(); };
        control.progress = [&running](int percent) { running.reportProgress(percent); };
        result->emplace(work(control));
    });
}

void BackupPage::backUpNow()
{
    // The field shows native separators; they are turned back into forward slashes before the path
    // reaches the backup code.
    const QString target = QDir::fromNativeSeparators(folder());
    if (target.isEmpty()) {
        m_session.dialogs().warn(QStringLiteral("请先选择备份文件夹（U盘或网络共享上的文件夹）。"));
        return;
    }
    const SettingsStore& settings = m_session.settings();
    // The sources and the time are read here and captured by value, so the worker touches neither
    // the settings nor the clock.
    const ExamBackup::Sources sources{settings.read(SettingsKeys::ExamDatabase),
                                      settings.read(SettingsKeys::Dictionary), settings.filePath()};
    const QDateTime now = m_session.clock().now();
    runWork<Result<ExamBackup::Outcome>>(
        QStringLiteral("正在备份"),
        [sources, target, now](BackupWork& work) { return ExamBackup::make(sources, target, now, work); },
        [this, target, now](const Result<ExamBackup::Outcome>& outcome, bool cancelled) {
            UserDialogs& dialogs = m_session.dialogs();
            // A failed result covers both errors and cancellation; the cancelled flag only picks
            // which message is shown.
            if (!outcome) {
                dialogs.warn(
                    cancelled
                        ? QStringLiteral("备份已取消，备份文件夹中没有留下这次的文件。")
                        : QStringLiteral("备份没有完成：%1\r以前的备份没有改动。").arg(outcome.error()));
                return;
            }
            SettingsStore& store = m_session.settings();
            // The folder is written only if the date was recorded, so recorded carries whichever
            // write failed first.
            Result<> recorded = BackupReminder::recordBackup(store, now);
            if (recorded)
                recorded = store.write(SettingsKeys::BackupFolder, target);
            showLastBackup();
            QString text =
                QStringLiteral("备份完成：%1\r图片 %2 幅（其中 %3 幅与上次备份相同，已链接而不再复制）。")
                    .arg(QDir::toNativeSeparators(outcome->folder))
                    .arg(outcome->pictures)
                    .arg(outcome->linkedPictures);
            if (!outcome->missing.isEmpty())
                text += QStringLiteral("\r\r以下文件找不到，没有备份：\r") + firstLines(outcome->missing);
            if (!recorded)
                text += QStringLiteral("\r\r备份日期没有记入设置：") + recorded.error();
            // An information box only when nothing was missing and both settings were written;
            // otherwise the same text appears as a warning.
            if (outcome->missing.isEmpty() && recorded)
                dialogs.inform(text);
            else
                dialogs.warn(text);
        });
}

void BackupPage::verifyBackup()
{
    const QString backup = chooseFolder(QStringLiteral("选择要检查的备份（echo-backup-日期 文件夹）"),
                                        QDir::fromNativeSeparators(folder()));
    if (backup.isEmpty())
        return;
    runWork<Result<QStringList>>(
        QStringLiteral("正在检查备份"),
        [backup](BackupWork& work) { return BackupCheck::verify(backup, work); },
        [this, backup](const Result<QStringList>& differing, bool cancelled) {
            UserDialogs& dialogs = m_session.dialogs();
            // A cancelled check shows nothing at all.
            if (cancelled)
                return;
            // Three outcomes: the check could not run (warning), every file matches the list
            // (information), or some files differ (critical, with at most 15 named).
            if (!differing)
                dialogs.warn(differing.error());
            else if (differing->isEmpty())
                dialogs.inform(QStringLiteral("备份完好：%1\r每个文件都与清单相符。")
                                   .arg(QDir::toNativeSeparators(backup)));
            else
                dialogs.critical(QStringLiteral("备份 %1 中以下文件与清单不符：\r%2")
                                     .arg(QDir::toNativeSeparators(backup), firstLines(*differing)));
        });
}

void BackupPage::restoreBackup()
{
    const QString backup = chooseFolder(QStringLiteral("选择要恢复的备份（echo-backup-日期 文件夹）"),
                                        QDir::fromNativeSeparators(folder()));
    if (backup.isEmpty())
        return;
    // The restore target starts at the home folder, not at the backup folder.
    const QString target =
        chooseFolder(QStringLiteral("选择恢复到的新文件夹（须为空文件夹）"), QDir::homePath());
    if (target.isEmpty())
        return;
    runWork<Result<BackupRestore::Restored>>(
        QStringLiteral("正在恢复"),
        [backup, target](BackupWork& work) { return BackupRestore::restore(backup, target, work); },
        [this, target](const Result<BackupRestore::Restored>& restored, bool cancelled) {
            UserDialogs& dialogs = m_session.dialogs();
            if (!restored) {
                dialogs.warn(
                    cancelled
                        ? QStringLiteral("恢复已取消，新文件夹中没有留下文件。")
                        : QStringLiteral("没有恢复：%1\r当前使用的文件没有改动。").arg(restored.error()));
                return;
            }
            QString text =
                QStringLiteral("备份已恢复到 %1，并通过了检查：\r").arg(QDir::toNativeSeparators(target));
            // Only what the backup contained is listed: an empty exam database or dictionary path
            // leaves its line out.
            if (!restored->examDatabase.isEmpty())
                text += QStringLiteral("检查记录数据库 %1\r图像文件夹 %2（图片 %3 幅）\r")
                            .arg(QDir::toNativeSeparators(restored->examDatabase),
                                 QDir::toNativeSeparators(restored->imageFolder))
                            .arg(restored->pictures);
            if (!restored->dictionary.isEmpty())
                text += QStringLiteral("用户辞典 %1\r").arg(QDir::toNativeSeparators(restored->dictionary));
            text += QStringLiteral(
                "\r是否从现在起使用恢复的数据？\r选“否”时设置不变，恢复的文件留在该文件夹中。");
            // No is the default, so dismissing the question keeps the current settings; only Yes
            // emits restoredDataChosen.
            if (dialogs.ask(text, UserDialogs::Buttons::YesNo, UserDialogs::Answer::No) ==
                UserDialogs::Answer::Yes)
                emit restoredDataChosen(*restored);
        });
}
