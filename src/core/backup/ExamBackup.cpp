/*
 * Builds one backup folder under a .part name and renames it once it is complete. make checks the
 * target and the exam database, then creates the .part folder and its four subfolders under a
 * PartFolder. It snapshots the exam database with VACUUM INTO, reads the picture list from that
 * snapshot, snapshots the dictionary and copies the settings file. Each picture is either
 * hard-linked to the newest earlier backup's copy, when unchangedInPrevious finds it unchanged and
 * linking works, or copied and hashed. The manifest is written last, the folder is synced and
 * renamed, and only then does keep stop PartFolder from deleting it.
 */
#include "backup/ExamBackup.h"

#include "backup/BackupFiles.h"
#include "backup/BackupManifest.h"
#include "shared/FileReplacement.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ExamBackup
{

namespace
{

// Removes the unfinished backup folder on every way out but success.
class PartFolder final
{
public:
    explicit PartFolder(QString path) : m_path(std::move(path)) {}
    ~PartFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    PartFolder(const PartFolder&) = delete;
    PartFolder& operator=(const PartFolder&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }
    // Clearing the path is what turns the destructor into a no-op.
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

// A consistent copy of an SQLite file taken on a connection of its own: VACUUM INTO
// reads the whole database inside one read transaction, so a save running meanwhile is
// either wholly in the copy or not at all; it keeps every rowid (the DICOM identities
// are keyed by them) and refuses to write over an existing file.
Result<> snapshotDatabase(const QString& source, const QString& target, DatabaseRole role)
{
    SqlDatabase database;
    database.setRole(role);
    if (Result<> opened = database.open(source); !opened)
        return failure(opened.error());
    QSqlQuery query(database.connection());
    if (Result<> prepared = database.prepare(query, QStringLiteral("VACUUM INTO ?")); !prepared)
        return failure(prepared.error());
    // The target is bound as a parameter rather than spliced into the statement, so every
    // character in the path is taken as it is.
    query.addBindValue(target);
    if (Result<> copied = database.exec(query); !copied) {
        // A disk filling up is named by the engine against the source; say where it happened.
        const bool full = query.lastError().nativeErrorCode() == QStringLiteral("13");
        return failure(full ? QStringLiteral("备份盘已满，不能写入 %1").arg(QDir::toNativeSeparators(target))
                            : copied.error());
    }
    return {};
}

// Every picture path the rows name, each once, in row order.
Result<QStringList> picturesNamedBy(const QString& examDatabase)
{
    Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(examDatabase);
    if (!exam)
        return failure(exam.error());
    SqlDatabase& database = (*exam)->database();
    QSqlQuery query(database.connection());
    query.setForwardOnly(true);
    const QString statement =
        QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 ORDER BY rowid")
            .arg(quoteIdentifier(ExamColumns::Image1), quoteIdentifier(ExamColumns::Image2),
                 quoteIdentifier(ExamColumns::Image3), quoteIdentifier(ExamColumns::Image4),
                 quoteIdentifier(ExamColumns::Table));
    if (Result<> prepared = database.prepare(query, statement); !prepared)
        return failure(prepared.error());
    if (Result<> run = database.exec(query); !run)
        return failure(run.error());
    QStringList pictures;
    QSet<QString> seen;
    // A NULL column reads as an empty string and is skipped along with empty paths. A picture
    // named by several rows or columns is listed once, at its first place.
    while (query.next())
        for (int column = 0; column < 4; ++column) {
            const QString path = query.value(column).toString();
            if (!path.isEmpty() && !seen.contains(path)) {
                seen.insert(path);
                pictures.append(path);
            }
        }
    return pictures;
}

// A name in the backup's pictures folder, told apart from one already used there.
QString backupPictureName(const QString& original, QSet<QString>& used)
{
    const QFileInfo info(original);
    QString name = info.fileName();
    // Numbering restarts from the original name each time: a second scan.jpg becomes scan-2.jpg
    // and a third scan-3.jpg. archive.tar.gz becomes archive.tar-2.gz, and a name with no suffix,
    // scan, becomes scan-2.
    for (int number = 2; used.contains(name); ++number)
        name = info.suffix().isEmpty()
                   ? QStringLiteral("%1-%2").arg(info.fileName()).arg(number)
                   : QStringLiteral("%1-%2.%3").arg(info.completeBaseName()).arg(number).arg(info.suffix());
    used.insert(name);
    return name;
}

Result<BackupEntry> copyIntoBackup(BackupEntry::Kind kind, const QString& original, const QString& relative,
                                   const PartFolder& part, BackupWork& work)
{
    const bool picture = kind == BackupEntry::Kind::Picture;
    // The time is read before copying, so a picture changed while it is copied carries a later
    // time than the manifest records, and the next backup copies it again instead of linking.
    const qint64 modified = BackupFiles::modifiedMs(original);
    Result<BackupFiles::Copied> copied =
        BackupFiles::copyFile(original, part.filePath(relative), picture, work);
    if (!copied)
        return failure(copied.error());
    return BackupEntry{kind, relative, original, copied->size, copied->sha256, modified};
}

// The SQLite file copied by snapshotDatabase, then hashed for the manifest.
Result<BackupEntry> snapshotIntoBackup(BackupEntry::Kind kind, const QString& original,
                                       const QString& relative, const PartFolder& part, BackupWork& work)
{
    const qint64 modified = BackupFiles::modifiedMs(original);
    const DatabaseRole role =
        kind == BackupEntry::Kind::Dictionary ? DatabaseRole::PhraseDictionary : DatabaseRole::ExamRecords;
    if (Result<> copied = snapshotDatabase(original, part.filePath(relative), role); !copied)
        return failure(copied.error());
    // This is the first of the database's two counts. The snapshot is compacted, so its size can
    // differ from the source size the total was built from; addDone caps the bar at 100.
    work.addDone(QFileInfo(part.filePath(relative)).size());
    if (work.cancelled())
        return failure(BackupFiles::cancelledText());
    // The hash is taken from the snapshot inside the backup, so the manifest describes what was
    // written, not the live file.
    Result<BackupFiles::Copied> hashed = BackupFiles::hashFile(part.filePath(relative), false, work);
    if (!hashed)
        return failure(hashed.error());
    return BackupEntry{kind, relative, original, hashed->size, hashed->sha256, modified};
}

// The previous backup's copy of the picture, when the picture has not changed since:
// same size and modification time as then, and the copy still of that size.
std::optional<BackupEntry>
unchangedInPrevious(const QString& original, const QFileInfo& now,
                    const std::optional<std::pair<QString, BackupManifest>>& previous,
                    const QHash<QString, const BackupEntry*>& previousPictures, QString& previousCopy)
{
    const BackupEntry* entry = previousPictures.value(original);
    // If there is no previous backup, no picture with that original path in it, or a different
    // size or modification time, the picture is copied again.
    if (!previous || !entry || entry->size != now.size() ||
        entry->modifiedMs != BackupFiles::modifiedMs(original))
        return std::nullopt;
    previousCopy = previous->first + QLatin1Char('/') + entry->path;
    // A copy no longer of the recorded size is not linked to. The recorded hash is reused without
    // reading either file.
    if (QFileInfo(previousCopy).size() != entry->size)
        return std::nullopt;
    return *entry;
}

} // namespace

Result<Outcome> make(const Sources& sources, const QString& target, const QDateTime& now, BackupWork& work)
{
    const QFileInfo targetInfo(target);
    // A target that is missing or is not a folder, such as an unplugged disk, fails before
    // anything is written.
    if (target.isEmpty() || !targetInfo.isDir())
        return failure(
            QStringLiteral("备份文件夹不存在：%1\r请确认U盘或网络共享已经接好，或选择另一个文件夹。")
                .arg(QDir::toNativeSeparators(target)));
    const QString targetPath = targetInfo.absoluteFilePath();
    const bool server = ServerAddress::isServerLocation(sources.examDatabase);
    if (!server && !QFileInfo(sources.examDatabase).isFile())
        return failure(
            QStringLiteral("检查记录数据库不存在：%1").arg(QDir::toNativeSeparators(sources.examDatabase)));

    QString name = backupFolderName(now);
    // Both the final name and the .part name are avoided: when X or X.part already exists, X-2 is
    // tried, then X-3.
    for (int number = 2; QFileInfo::exists(QDir(targetPath).filePath(name)) ||
                         QFileInfo::exists(QDir(targetPath).filePath(name + QStringLiteral(".part")));
         ++number)
        name = backupFolderName(now) + QStringLiteral("-%1").arg(number);
    const QString finalPath = QDir(targetPath).filePath(name);
    // Made before PartFolder takes it, so a failure here leaves nothing to remove. From the next
    // line on, any return removes the whole .part folder.
    if (Result<> made = BackupFiles::makeFolder(finalPath + QStringLiteral(".part")); !made)
        return failure(made.error());
    PartFolder part(finalPath + QStringLiteral(".part"));
    for (const QString& sub : {QStringLiteral("database"), QStringLiteral("dictionary"),
                               QStringLiteral("settings"), QStringLiteral("pictures")})
        if (Result<> made = BackupFiles::makeFolder(part.filePath(sub)); !made)
            return failure(made.error());

    BackupManifest manifest;
    manifest.created = now;
    manifest.examDatabase = sources.examDatabase;
    manifest.serverDatabase = server;
    Outcome outcome;

    QStringList pictures;
    // A database counts twice: copied, then read again for its hash.
    qint64 total = 2 * QFileInfo(sources.dictionary).size() + QFileInfo(sources.settingsFile).size();
    work.setTotalBytes(total);
    // A server location adds no bytes, no snapshot and no pictures. The total grows as each size
    // becomes known, so the percentage can drop when the pictures are added.
    if (!server) {
        // The exam database first: the pictures are the ones its copy names.
        total += 2 * QFileInfo(sources.examDatabase).size();
        work.setTotalBytes(total);
        const QString relative = QStringLiteral("database/") + QFileInfo(sources.examDatabase).fileName();
        Result<BackupEntry> exam =
            snapshotIntoBackup(BackupEntry::Kind::ExamDatabase, sources.examDatabase, relative, part, work);
        if (!exam)
            return failure(exam.error());
        manifest.files.append(*exam);
        // Read from the snapshot rather than the live database, so the pictures are exactly those
        // its copied rows name.
        Result<QStringList> named = picturesNamedBy(part.filePath(relative));
        if (!named)
            return failure(named.error());
        pictures = *named;
        for (const QString& picture : pictures)
            total += QFileInfo(picture).size();
        work.setTotalBytes(total);
    }

    // A dictionary setting that names no file is reported in missing and does not fail the backup;
    // an empty setting is neither copied nor reported.
    if (!sources.dictionary.isEmpty() && QFileInfo(sources.dictionary).isFile()) {
        Result<BackupEntry> dictionary = snapshotIntoBackup(
            BackupEntry::Kind::Dictionary, sources.dictionary,
            QStringLiteral("dictionary/") + QFileInfo(sources.dictionary).fileName(), part, work);
        if (!dictionary)
            return failure(dictionary.error());
        manifest.files.append(*dictionary);
    } else if (!sources.dictionary.isEmpty()) {
        outcome.missing.append(sources.dictionary);
    }
    // A missing settings file is skipped without being listed in missing.
    if (QFileInfo(sources.settingsFile).isFile()) {
        Result<BackupEntry> settings = copyIntoBackup(
            BackupEntry::Kind::Settings, sources.settingsFile,
            QStringLiteral("settings/") + QFileInfo(sources.settingsFile).fileName(), part, work);
        if (!settings)
            return failure(settings.error());
        manifest.files.append(*settings);
    }

    // The .part folder holds no manifest yet, so it is not the backup found here. The previous
    // backup's entry paths are relative to its own folder.
    const std::optional<std::pair<QString, BackupManifest>> previous = newestBackup(targetPath);
    const QHash<QString, const BackupEntry*> previousPictures =
        previous ? previous->second.picturesByOriginal() : QHash<QString, const BackupEntry*>();
    QSet<QString> used;
    for (const QString& picture : pictures) {
        if (work.cancelled())
            return failure(BackupFiles::cancelledText());
        const QFileInfo info(picture);
        if (!info.isFile()) {
            // A picture the rows name that is not a file is listed in missing and skipped; its row
            // stays unchanged in the snapshot.
            outcome.missing.append(picture);
            continue;
        }
        const QString relative = QStringLiteral("pictures/") + backupPictureName(picture, used);
        QString previousCopy;
        // When linking fails, as on a disk that cannot link, the picture falls through to a full
        // copy.
        if (std::optional<BackupEntry> same =
                unchangedInPrevious(picture, info, previous, previousPictures, previousCopy);
            same && BackupFiles::linkTo(previousCopy, part.filePath(relative))) {
            // The entry from the previous manifest keeps its original path, size, hash and time;
            // only its place in this backup changes.
            same->path = relative;
            manifest.files.append(*same);
            work.addDone(same->size);
            ++outcome.linkedPictures;
        } else {
            Result<BackupEntry> copied =
                copyIntoBackup(BackupEntry::Kind::Picture, picture, relative, part, work);
            if (!copied)
                return failure(copied.error());
            manifest.files.append(*copied);
        }
        ++outcome.pictures;
    }

    // The manifest comes last, so a folder that has one holds every file it lists.
    FileReplacement manifestFile(part.filePath(BackupManifest::fileName()));
    Result<> written = manifestFile.create();
    if (written)
        written = manifestFile.write(manifest.toJson());
    if (written)
        written = manifestFile.commit();
    if (written)
        written = BackupFiles::syncFolder(part.path());
    if (!written)
        return failure(written.error());
    // A cancel that arrives while the manifest is written still removes the whole folder, since
    // the rename has not happened yet.
    if (work.cancelled())
        return failure(BackupFiles::cancelledText());
    // The backup counts only once complete on disk under its own name.
    if (std::rename(QFile::encodeName(part.path()).constData(), QFile::encodeName(finalPath).constData()) !=
        0)
        return failure(
            QStringLiteral("备份文件夹无法改名为 %1：%2")
                .arg(QDir::toNativeSeparators(finalPath), QString::fromLocal8Bit(std::strerror(errno))));
    // After the rename the .part path is gone. keep means that a later failure syncing the target
    // reports an error but leaves the complete backup in place.
    part.keep();
    if (Result<> synced = BackupFiles::syncFolder(targetPath); !synced)
        return failure(synced.error());
    outcome.folder = finalPath;
    return outcome;
}

} // namespace ExamBackup
