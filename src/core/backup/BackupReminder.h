#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QString>
#include <optional>

class SettingsStore;

// The start-up reminder to back up, and the record of the last backup it reads.
namespace BackupReminder
{

constexpr int DefaultDays = 7;

// After how many days without a backup start-up reminds; 0 never reminds.
int reminderDays(const SettingsStore& settings);
// The reminder due `today`, naming the last backup's date; nothing when none is due.
// A workstation never backed up counts from the first start that asked (written then),
// so a new installation is not greeted with a reminder.
std::optional<QString> due(SettingsStore& settings, const QDate& today);
// Notes a completed backup of this workstation.
Result<> recordBackup(SettingsStore& settings, const QDateTime& when);
// "2026-12-17 22:15", or "从未备份" when none was recorded.
QString lastBackupText(const SettingsStore& settings);

} // namespace BackupReminder
