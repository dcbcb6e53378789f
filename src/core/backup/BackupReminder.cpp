/*
 * Decides at start-up whether to remind about a backup, using three settings: the day count, the
 * last backup time and the date counting began. due reads reminderDays and the last backup, and
 * may write the counting date once. recordBackup writes the time that lastBackupText and later due
 * calls read.
 */
#include "backup/BackupReminder.h"

#include "store/SettingsStore.h"

namespace BackupReminder
{

namespace
{
QDateTime lastBackup(const SettingsStore& settings)
{
    return QDateTime::fromString(settings.read(SettingsKeys::LastBackup), Qt::ISODate);
}
} // namespace

int reminderDays(const SettingsStore& settings)
{
    bool number = false;
    const int days = settings.read(SettingsKeys::BackupReminderDays).toInt(&number);
    // A value that is not a number, or is negative, falls back to DefaultDays; 0 passes through
    // and turns reminders off.
    return number && days >= 0 ? days : DefaultDays;
}

std::optional<QString> due(SettingsStore& settings, const QDate& today)
{
    const int days = reminderDays(settings);
    if (days == 0)
        return std::nullopt;
    const QDateTime last = lastBackup(settings);
    if (last.isValid()) {
        // With days 7, a backup 10 days ago reminds and names 10; one 6 days ago does not remind.
        if (last.date().daysTo(today) < days)
            return std::nullopt;
        return QStringLiteral(
                   "上次备份是 %1，已经 %2 天了。\r请在“设置 → 备份”中把检查记录和图片备份到U盘或网络共享上，"
                   "以免硬盘损坏时丢失。")
            .arg(last.date().toString(Qt::ISODate))
            .arg(last.date().daysTo(today));
    }
    const QDate since = QDate::fromString(settings.read(SettingsKeys::BackupCountedSince), Qt::ISODate);
    if (!since.isValid()) {
        // An empty store belongs to no doctor yet: writing it would stop the first-run profile.
        if (!settings.isEmpty())
            settings.write(SettingsKeys::BackupCountedSince, today.toString(Qt::ISODate));
        return std::nullopt;
    }
    if (since.daysTo(today) < days)
        return std::nullopt;
    return QStringLiteral(
        "本机的检查记录和图片还没有备份过。\r请在“设置 → 备份”中把它们备份到U盘或网络共享上，"
        "以免硬盘损坏时丢失。");
}

Result<> recordBackup(SettingsStore& settings, const QDateTime& when)
{
    return settings.write(SettingsKeys::LastBackup, when.toString(Qt::ISODate));
}

QString lastBackupText(const SettingsStore& settings)
{
    const QDateTime last = lastBackup(settings);
    return last.isValid() ? last.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("从未备份");
}

} // namespace BackupReminder
