// echo-backup: the backup of a workstation's data for a scheduled job and for IT, the
// same work as the settings dialog's 备份 page.
//   echo-backup FOLDER                    a new dated backup inside FOLDER
//   echo-backup --verify BACKUP           reads a backup again against its manifest
//   echo-backup --restore BACKUP NEWFOLDER  restores into a new (or empty) folder
#include "backup/BackupCheck.h"
#include "backup/BackupReminder.h"
#include "backup/BackupRestore.h"
#include "backup/ExamBackup.h"
#include "shared/Clock.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <unistd.h>

namespace
{

// Printed on stdout for --help or -h, and on stderr with exit code 2 when the arguments match no
// command.
const char* const Usage =
    "用法：echo-backup 备份文件夹\n"
    "      echo-backup --verify 某一份备份\n"
    "      echo-backup --restore 某一份备份 新文件夹\n"
    "\n"
    "备份本用户的检查记录数据库、用户辞典、设置文件和检查记录中的全部图片：在备份文件夹中\n"
    "新建一个带日期的文件夹（echo-backup-年月日-时分秒），内含普通文件和清单 manifest.json\n"
    "（每个文件的原路径、大小和 SHA-256）。同一备份盘上上次备份以来没有改变的图片以硬链接\n"
    "指向上次的副本，不再复制（不能建硬链接的文件系统上照常复制）。\n"
    "使用服务器数据库时只备份本机的设置和用户辞典；服务器请用 pg_dump 备份。\n"
    "\n"
    "  --verify    按清单重新读取备份中的每个文件，列出与清单不符的文件\n"
    "  --restore   把备份恢复到一个新的（或空的）文件夹，从不覆盖已有文件；\n"
    "              图片路径改为恢复后的图片。之后在程序的“设置”中选用恢复的文件。\n"
    "\n"
    "退出码：0 完成（备份完好）；1 没有完成或备份有损坏（原因写在标准错误输出上）；2 命令用法不对。\n";

// The progress callback is set only when stderr is a terminal. Each update starts with a carriage
// return, so the percentage rewrites one line. The captured `last` starts at -1, so the first
// report, even 0%, is printed, and a repeated percentage is skipped.
BackupWork terminalWork()
{
    BackupWork work;
    // A terminal sees the percentage grow; a scheduled job's log gets only the result.
    if (::isatty(STDERR_FILENO))
        work.progress = [last = -1](int percent) mutable {
            if (percent != last)
                std::fprintf(stderr, "\r%d%%", last = percent);
        };
    return work;
}

int fail(const QString& reason)
{
    // Carriage returns in the reason become newlines: on a terminal a bare carriage return would
    // let later text overwrite the start of the message.
    std::fprintf(stderr, "echo-backup：%s\n",
                 qPrintable(QString(reason).replace(QLatin1Char('\r'), QLatin1Char('\n'))));
    // Exit code 1 means the work did not finish, as the usage text states.
    return 1;
}

int backUp(const QString& target)
{
    SettingsStore settings(SettingsStore::defaultFilePath());
    // With no settings there are no database or dictionary paths to read, so the command stops
    // before making any folder.
    if (settings.isEmpty())
        return fail(QStringLiteral("本用户还没有程序的设置（%1），没有可备份的数据。")
                        .arg(QDir::toNativeSeparators(settings.filePath())));
    // The three sources are the exam database and dictionary paths stored in the settings, plus
    // the settings file itself.
    const ExamBackup::Sources sources{settings.read(SettingsKeys::ExamDatabase),
                                      settings.read(SettingsKeys::Dictionary), settings.filePath()};
    const SystemClock clock;
    BackupWork work = terminalWork();
    const Result<ExamBackup::Outcome> outcome = ExamBackup::make(sources, target, clock.now(), work);
    // Ends the carriage-return progress line so that the result starts on a line of its own.
    if (::isatty(STDERR_FILENO))
        std::fputs("\n", stderr);
    if (!outcome)
        return fail(outcome.error());
    std::printf("备份完成：%s（图片 %d 幅，其中 %d 幅链接到上次的备份）\n",
                qPrintable(QDir::toNativeSeparators(outcome->folder)), outcome->pictures,
                outcome->linkedPictures);
    // Missing sources are only reported; the backup still counts as done and the exit code stays
    // 0.
    for (const QString& missing : outcome->missing)
        std::fprintf(stderr, "echo-backup：找不到，未备份：%s\n",
                     qPrintable(QDir::toNativeSeparators(missing)));
    // A failure to record the backup date is a warning only, because the backup itself is already
    // complete.
    if (Result<> recorded = BackupReminder::recordBackup(settings, clock.now()); !recorded)
        std::fprintf(stderr, "echo-backup：备份日期没有记入设置：%s\n", qPrintable(recorded.error()));
    return 0;
}

int verify(const QString& backup)
{
    BackupWork work = terminalWork();
    // An error means the backup could not be checked. An empty list means every file matched the
    // manifest.
    const Result<QStringList> differing = BackupCheck::verify(backup, work);
    if (::isatty(STDERR_FILENO))
        std::fputs("\n", stderr);
    if (!differing)
        return fail(differing.error());
    // Each differing file is listed on stderr, and the exit code is 1, as for a damaged backup.
    if (!differing->isEmpty()) {
        for (const QString& line : *differing)
            std::fprintf(stderr, "echo-backup：%s\n", qPrintable(line));
        return 1;
    }
    std::printf("备份完好：%s\n", qPrintable(QDir::toNativeSeparators(backup)));
    return 0;
}

int restore(const QString& backup, const QString& folder)
{
    BackupWork work = terminalWork();
    const Result<BackupRestore::Restored> restored = BackupRestore::restore(backup, folder, work);
    if (::isatty(STDERR_FILENO))
        std::fputs("\n", stderr);
    if (!restored)
        return fail(restored.error());
    // An empty path means the backup held no such file, so only the parts that were restored are
    // printed.
    if (!restored->examDatabase.isEmpty())
        std::printf("检查记录数据库：%s\n图像文件夹：%s（图片 %d 幅）\n",
                    qPrintable(QDir::toNativeSeparators(restored->examDatabase)),
                    qPrintable(QDir::toNativeSeparators(restored->imageFolder)), restored->pictures);
    if (!restored->dictionary.isEmpty())
        std::printf("用户辞典：%s\n", qPrintable(QDir::toNativeSeparators(restored->dictionary)));
    std::printf("恢复完成。当前的设置没有改变：请在程序的“设置”中选用上面的文件。\n");
    return 0;
}

} // namespace

// A --help or -h anywhere in the arguments wins. Otherwise the argument count chooses the command.
// For example, "echo-backup --verify" alone has one argument that starts with '-', so it falls
// through to the usage text with exit code 2.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.size() == 1 && !args.first().startsWith(QLatin1Char('-')))
        return backUp(args.first());
    if (args.size() == 2 && args.first() == QStringLiteral("--verify"))
        return verify(args.at(1));
    if (args.size() == 3 && args.first() == QStringLiteral("--restore"))
        return restore(args.at(1), args.at(2));
    std::fputs(Usage, stderr);
    return 2;
}
