#pragma once

#include "backup/BackupWork.h"
#include "shared/Result.h"

#include <QString>
#include <QStringList>

// 检查备份: reads every file of a backup folder again and compares it with the manifest.
namespace BackupCheck
{

// One line per file that differs ("pictures/x.bmp：内容与清单不符"), empty when the backup
// is whole; a failure when the manifest itself cannot be read.
Result<QStringList> verify(const QString& backupFolder, BackupWork& work);

} // namespace BackupCheck
