#pragma once

#include "backup/BackupWork.h"
#include "shared/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The file steps of backup and restore, with POSIX calls on paths the user gave: no
// shell ever sees them, nothing is ever written over an existing file.
namespace BackupFiles
{

struct Copied {
    qint64 size = 0;
    QByteArray sha256; // lower-case hex of what was copied
};

// Copies the open `source` into the new file `target` (created here, refused when it
// exists), hashing what it copies. Written with plain write(2), so a full disk is named at
// once; the caller syncs the file system. A failure removes the part written.
Result<Copied> copyToNewFile(QFile& source, const QString& target, BackupWork& work);
// Copies the file at `source`, an ordinary file (a picture through openPictureFile).
Result<Copied> copyFile(const QString& source, const QString& target, bool picture, BackupWork& work);
// SHA-256 and size of the file at `path`.
Result<Copied> hashFile(const QString& path, bool picture, BackupWork& work);
// A hard link `target` to `existing`; false when the file system cannot link (a vfat
// USB disk, another disk) and the caller copies instead.
bool linkTo(const QString& existing, const QString& target);
// Makes `folder` (one level, refused when it exists).
Result<> makeFolder(const QString& folder);
// Puts everything written on the file system holding `folder` on disk.
Result<> syncFolder(const QString& folder);
// The last modification time in milliseconds, -1 when the file cannot be read.
qint64 modifiedMs(const QString& path);

// What a doctor is told when a step was cancelled.
QString cancelledText();

} // namespace BackupFiles
