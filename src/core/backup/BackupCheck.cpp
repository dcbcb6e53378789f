/*
 * Re-reads every file listed in a backup's manifest and reports, one line per file, how it differs
 * from what the manifest recorded. The manifest is read first and its sizes are summed into the
 * progress total. Each entry is then hashed through BackupFiles::hashFile, which advances the same
 * BackupWork and checks it for cancellation.
 */
#include "backup/BackupCheck.h"

#include "backup/BackupFiles.h"
#include "backup/BackupManifest.h"

#include <QDir>
#include <QFileInfo>

namespace BackupCheck
{

Result<QStringList> verify(const QString& backupFolder, BackupWork& work)
{
    const Result<BackupManifest> manifest = BackupManifest::read(backupFolder);
    if (!manifest)
        return failure(manifest.error());
    // The total is set before any hashing so that addDone moves toward a known end; entries of 10
    // and 30 bytes give 40.
    qint64 total = 0;
    for (const BackupEntry& entry : manifest->files)
        total += entry.size;
    work.setTotalBytes(total);

    QStringList differing;
    const QDir folder(backupFolder);
    for (const BackupEntry& entry : manifest->files) {
        const QString path = folder.filePath(entry.path);
        const QString shown = QDir::toNativeSeparators(entry.path);
        // A missing file adds a line and the loop goes on, so one check lists every problem, not
        // only the first.
        if (!QFileInfo::exists(path)) {
            differing.append(QStringLiteral("%1：文件不见了").arg(shown));
            continue;
        }
        const Result<BackupFiles::Copied> read =
            BackupFiles::hashFile(path, entry.kind == BackupEntry::Kind::Picture, work);
        if (!read) {
            // Only cancellation ends the whole check as a failure; any other read failure is just
            // one more differing line.
            if (work.cancelled())
                return failure(read.error());
            differing.append(read.error());
        } else if (read->size != entry.size) {
            differing.append(QStringLiteral("%1：大小与清单不符（%2 字节，清单记 %3 字节）")
                                 .arg(shown)
                                 .arg(read->size)
                                 .arg(entry.size));
        } else if (read->sha256 != entry.sha256) {
            differing.append(QStringLiteral("%1：内容与清单不符（已损坏）").arg(shown));
        }
    }
    return differing;
}

} // namespace BackupCheck
