/*
 * Restores a backup into a new or empty folder, all or nothing. restore reads the manifest and
 * refuses a target that lies inside the backup or holds anything. It then copies the exam
 * database, the dictionary and the pictures through a RestoreTarget, which records each file and
 * folder it made. The picture paths in the restored rows are rewritten by rewritePicturePaths, and
 * the database must pass DatabaseCheck. Only after the folder is synced does keep stop
 * RestoreTarget's destructor from deleting everything it recorded.
 */
#include "backup/BackupRestore.h"

#include "backup/BackupFiles.h"
#include "backup/BackupManifest.h"
#include "store/DatabaseCheck.h"
#include "store/ExamDatabase.h"
#include "store/StudyTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace BackupRestore
{

namespace
{

// What the restore wrote, taken away again unless it completes.
class RestoreTarget final
{
public:
    explicit RestoreTarget(QString folder) : m_folder(std::move(folder)) {}
    // Files are removed first, newest first, then folders newest first, so images/ is already
    // empty when it is removed and the top folder goes last. An existing empty folder the user
    // chose was never recorded, so it stays.
    ~RestoreTarget()
    {
        if (m_kept)
            return;
        for (auto path = m_files.crbegin(); path != m_files.crend(); ++path)
            ::unlink(QFile::encodeName(*path).constData());
        for (auto path = m_folders.crbegin(); path != m_folders.crend(); ++path)
            ::rmdir(QFile::encodeName(*path).constData());
    }
    RestoreTarget(const RestoreTarget&) = delete;
    RestoreTarget& operator=(const RestoreTarget&) = delete;

    QString filePath(const QString& relative) const { return m_folder + QLatin1Char('/') + relative; }
    Result<> makeFolder(const QString& path)
    {
        Result<> made = BackupFiles::makeFolder(path);
        if (made)
            m_folders.append(path);
        return made;
    }
    // Copies a backup file to a new one, and checks that what was read is what the manifest holds.
    Result<> copy(const QString& backupFolder, const BackupEntry& entry, const QString& target,
                  BackupWork& work)
    {
        const Result<BackupFiles::Copied> copied = BackupFiles::copyFile(
            QDir(backupFolder).filePath(entry.path), target, entry.kind == BackupEntry::Kind::Picture, work);
        if (!copied)
            return failure(copied.error());
        // Recorded before the manifest check, so a copy that does not match is deleted again with
        // the rest.
        m_files.append(target);
        if (copied->size != entry.size || copied->sha256 != entry.sha256)
            return failure(
                QStringLiteral("备份中的 %1 与清单不符（已损坏），没有恢复。请先用“检查备份”查看这份备份。")
                    .arg(QDir::toNativeSeparators(entry.path)));
        return {};
    }
    void keep() { m_kept = true; }

private:
    QString m_folder;
    QStringList m_files;
    QStringList m_folders;
    bool m_kept = false;
};

bool isInside(const QString& path, const QString& folder)
{
    const QString inner = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString outer = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The '/' keeps a sibling out: /u/bk2 is not inside /u/bk, while /u/bk and /u/bk/x are.
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

// Points every row's pictures at their restored copies, in one transaction.
Result<> rewritePicturePaths(const QString& examDatabase, const QHash<QString, QString>& renamed)
{
    Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(examDatabase);
    if (!exam)
        return failure(exam.error());
    SqlDatabase& database = (*exam)->database();
    const QStringList columns{ExamColumns::Image1, ExamColumns::Image2, ExamColumns::Image3,
                              ExamColumns::Image4};
    QStringList quoted;
    QStringList assignments;
    for (const QString& column : columns) {
        quoted.append(quoteIdentifier(column));
        assignments.append(quoteIdentifier(column) + QStringLiteral(" = ?"));
    }
    if (Result<> begun = database.transaction(); !begun)
        return begun;
    const auto rollback = [&database](const QString& reason) {
        database.rollback();
        return failure(reason);
    };
    QSqlQuery rows(database.connection());
    rows.setForwardOnly(true);
    if (Result<> run = database.prepare(
            rows, QStringLiteral("SELECT rowid, %1 FROM %2")
                      .arg(quoted.join(QStringLiteral(", ")), quoteIdentifier(ExamColumns::Table)));
        !run || !(run = database.exec(rows)))
        return rollback(run.error());
    // The whole SELECT is read into updates and finished before the UPDATE is prepared, so no row
    // is written while the same table is still being stepped through.
    QList<QVariantList> updates;
    while (rows.next()) {
        QVariantList values;
        bool changed = false;
        // Column 0 is the rowid, so 1 to 4 are the four picture columns. A NULL, or a path not in
        // renamed, is written back as it was.
        for (int column = 1; column <= 4; ++column) {
            const QVariant stored = rows.value(column);
            const auto moved = renamed.constFind(stored.toString());
            changed = changed || (!stored.isNull() && moved != renamed.cend());
            values.append(!stored.isNull() && moved != renamed.cend() ? QVariant(*moved) : stored);
        }
        if (changed)
            updates.append(values << rows.value(0));
    }
    rows.finish();
    QSqlQuery update(database.connection());
    if (Result<> prepared = database.prepare(
            update, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                        .arg(quoteIdentifier(ExamColumns::Table), assignments.join(QStringLiteral(", "))));
        !prepared)
        return rollback(prepared.error());
    for (const QVariantList& values : updates) {
        for (const QVariant& value : values)
            update.addBindValue(value);
        if (Result<> written = database.exec(update); !written)
            return rollback(written.error());
    }
    // This runs inside the same transaction, so a failure here rolls back the row updates too.
    if (Result<> identities = StudyTable::renamePictures(database, renamed); !identities)
        return rollback(identities.error());
    return database.commit();
}

} // namespace

Result<Restored> restore(const QString& backupFolder, const QString& newFolder, BackupWork& work)
{
    const Result<BackupManifest> manifest = BackupManifest::read(backupFolder);
    if (!manifest)
        return failure(manifest.error());
    if (newFolder.isEmpty())
        return failure(QStringLiteral("请指定恢复到的新文件夹。"));
    if (isInside(newFolder, backupFolder))
        return failure(QStringLiteral("不能恢复到备份文件夹之内，请另选一个文件夹。"));
    const QString folder = QDir::cleanPath(QFileInfo(newFolder).absoluteFilePath());
    const QFileInfo folderInfo(folder);
    const bool existed = folderInfo.exists();
    // Hidden and system entries count, so a folder holding only a dot-file is refused as well.
    if (existed && (!folderInfo.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                 QDir::Hidden | QDir::System)))
        return failure(QStringLiteral("%1 不是空文件夹。恢复只写入新的或空的文件夹，从不覆盖已有的文件。")
                           .arg(QDir::toNativeSeparators(folder)));
    RestoreTarget target(folder);
    if (!existed)
        if (Result<> made = target.makeFolder(folder); !made)
            return failure(made.error());

    qint64 total = 0;
    for (const BackupEntry& entry : manifest->files)
        total += entry.kind == BackupEntry::Kind::Settings ? 0 : entry.size;
    work.setTotalBytes(total);

    Restored restored;
    const BackupEntry* exam = manifest->find(BackupEntry::Kind::ExamDatabase);
    const BackupEntry* dictionary = manifest->find(BackupEntry::Kind::Dictionary);
    if (exam) {
        restored.examDatabase = target.filePath(QFileInfo(exam->path).fileName());
        if (Result<> copied = target.copy(backupFolder, *exam, restored.examDatabase, work); !copied)
            return failure(copied.error());
    }
    if (dictionary) {
        QString name = QFileInfo(dictionary->path).fileName();
        // Both files go into the same folder, so a dictionary named like the database, say
        // data.db, becomes dictionary-data.db.
        if (exam && name == QFileInfo(exam->path).fileName())
            name.prepend(QStringLiteral("dictionary-"));
        restored.dictionary = target.filePath(name);
        if (Result<> copied = target.copy(backupFolder, *dictionary, restored.dictionary, work); !copied)
            return failure(copied.error());
    }
    // Without an exam database entry, no images folder is made and no picture is restored, as with
    // a backup of a server workstation.
    if (exam) {
        restored.imageFolder = target.filePath(QStringLiteral("images"));
        if (Result<> made = target.makeFolder(restored.imageFolder); !made)
            return failure(made.error());
        QHash<QString, QString> renamed;
        for (const BackupEntry& entry : manifest->files) {
            if (entry.kind != BackupEntry::Kind::Picture)
                continue;
            // Pictures keep their file names from the backup's pictures folder, where the backup
            // gave each one a distinct name.
            const QString picture =
                restored.imageFolder + QLatin1Char('/') + QFileInfo(entry.path).fileName();
            if (Result<> copied = target.copy(backupFolder, entry, picture, work); !copied)
                return failure(copied.error());
            // Keyed by the original absolute path, which the restored rows still hold until
            // rewritePicturePaths replaces it.
            renamed.insert(entry.original, picture);
            ++restored.pictures;
        }
        if (work.cancelled())
            return failure(BackupFiles::cancelledText());
        if (Result<> rewritten = rewritePicturePaths(restored.examDatabase, renamed); !rewritten)
            return failure(rewritten.error());
        const Result<DatabaseCheck::Report> checked = DatabaseCheck::check(restored.examDatabase);
        if (!checked)
            return failure(checked.error());
        // Any condition but Sound fails the restore, and the message names at most the first five
        // problems.
        if (checked->condition != DatabaseCheck::Condition::Sound)
            return failure(QStringLiteral("恢复的检查记录数据库没有通过完整性检查：%1")
                               .arg(checked->problems.mid(0, 5).join(QStringLiteral("；"))));
    }
    if (Result<> synced = BackupFiles::syncFolder(folder); !synced)
        return failure(synced.error());
    // The folder is synced first, so the restored files are on disk before the destructor is told
    // to leave them.
    target.keep();
    return restored;
}

} // namespace BackupRestore
