#pragma once

#include "backup/BackupWork.h"
#include "shared/Result.h"

#include <QString>

// 从备份恢复: copies a backup into a new data folder, never over the current files: the
// exam database, the phrase dictionary and the pictures (into images/), each checked
// against the manifest as it is copied; the rows' picture paths (and the DICOM identities'
// picture keys) are rewritten to the restored pictures, and the restored database must
// pass the engine's integrity check. The folder must be empty or new; on any failure or
// cancel everything written into it is removed again. The settings are not touched here:
// the caller points them at the result once the user agreed.
namespace BackupRestore
{

struct Restored {
    QString examDatabase; // empty for a backup of a workstation on a server database
    QString dictionary;   // empty when the backup holds none
    QString imageFolder;  // empty with examDatabase
    int pictures = 0;
};

Result<Restored> restore(const QString& backupFolder, const QString& newFolder, BackupWork& work);

} // namespace BackupRestore
