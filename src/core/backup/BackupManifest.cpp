/*
 * Reads and writes the JSON manifest that describes a backup folder, and finds the newest readable
 * backup in a target folder. toJson writes a root object marked program "echo" and version 1, with
 * one object per file. read accepts only that shape: an unknown kind, a path leaving the folder, a
 * negative size or a hash that is not 64 characters makes the whole manifest damaged. newestBackup
 * depends on the folder names built by backupFolderName and uses read to decide which folder is
 * usable.
 */
#include "backup/BackupManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

const QString kFolderPrefix = QStringLiteral("echo-backup-");
// A manifest lists a few thousand pictures: a few megabytes at most; a larger file is
// no manifest of ours.
constexpr qint64 kMaxManifestBytes = 256 * 1024 * 1024;

// These names are what the manifest stores. kindFromName finds a kind by comparing against them,
// so a new kind needs a name here and a place in its list.
QString kindName(BackupEntry::Kind kind)
{
    switch (kind) {
    case BackupEntry::Kind::ExamDatabase:
        return QStringLiteral("exam-database");
    case BackupEntry::Kind::Dictionary:
        return QStringLiteral("dictionary");
    case BackupEntry::Kind::Settings:
        return QStringLiteral("settings");
    case BackupEntry::Kind::Picture:
        break;
    }
    return QStringLiteral("picture");
}

std::optional<BackupEntry::Kind> kindFromName(const QString& name)
{
    // An unknown or missing name gives nullopt, which read treats as a damaged manifest.
    for (BackupEntry::Kind kind : {BackupEntry::Kind::ExamDatabase, BackupEntry::Kind::Dictionary,
                                   BackupEntry::Kind::Settings, BackupEntry::Kind::Picture})
        if (kindName(kind) == name)
            return kind;
    return std::nullopt;
}

// A path inside the backup must stay inside it: a manifest edited by hand must not make
// a restore read /etc/shadow or write beside the new folder.
bool staysInside(const QString& relative)
{
    // "pictures/x.bmp" passes. "/etc/x", "a//b", "./a", "b/" and "pictures/../../x" fail. An empty
    // part catches a trailing or doubled slash. Only '/' is treated as a separator.
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString& part) {
        return part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..");
    });
}

} // namespace

Result<BackupManifest> BackupManifest::read(const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName());
    const QFileInfo info(path);
    if (!info.isFile())
        return failure(
            QStringLiteral("找不到备份清单 %1：这不是一份完整的备份。").arg(QDir::toNativeSeparators(path)));
    // Size is checked before readAll, so an oversized file is never read into memory.
    if (info.size() > kMaxManifestBytes)
        return failure(QStringLiteral("备份清单 %1 不是本程序写的。").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("备份清单 %1 无法读取：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    // Invalid JSON yields a document whose object() is empty. The program and version check below
    // then rejects it as damaged, so no separate parse error is needed.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject root = document.object();
    const auto damaged = [&path] {
        return failure(
            QStringLiteral("备份清单 %1 已损坏或不是本程序写的。").arg(QDir::toNativeSeparators(path)));
    };
    if (root.value(QStringLiteral("program")).toString() != QStringLiteral("echo") ||
        root.value(QStringLiteral("version")).toInt() != 1)
        return damaged();

    BackupManifest manifest;
    // An unparsable time gives an invalid QDateTime. It is checked only after the entries have
    // been read.
    manifest.created = QDateTime::fromString(root.value(QStringLiteral("created")).toString(), Qt::ISODate);
    manifest.examDatabase = root.value(QStringLiteral("examDatabase")).toString();
    manifest.serverDatabase = root.value(QStringLiteral("serverDatabase")).toBool();
    for (const QJsonValue& value : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject object = value.toObject();
        const std::optional<BackupEntry::Kind> kind =
            kindFromName(object.value(QStringLiteral("kind")).toString());
        BackupEntry entry;
        entry.path = object.value(QStringLiteral("path")).toString();
        entry.original = object.value(QStringLiteral("original")).toString();
        // A missing or non-integer size becomes -1 and is rejected below. The hash is checked only
        // for its length of 64, the hex length of a SHA-256 digest, not for its characters.
        entry.size = object.value(QStringLiteral("size")).toInteger(-1);
        entry.sha256 = object.value(QStringLiteral("sha256")).toString().toLatin1();
        // A missing modification time reads as 0 and is not checked.
        entry.modifiedMs = object.value(QStringLiteral("modifiedMs")).toInteger();
        if (!kind || !staysInside(entry.path) || entry.size < 0 || entry.sha256.size() != 64)
            return damaged();
        entry.kind = *kind;
        manifest.files.append(entry);
    }
    if (!manifest.created.isValid())
        return damaged();
    return manifest;
}

QByteArray BackupManifest::toJson() const
{
    QJsonArray files;
    for (const BackupEntry& entry : this->files)
        files.append(QJsonObject{{QStringLiteral("kind"), kindName(entry.kind)},
                                 {QStringLiteral("path"), entry.path},
                                 {QStringLiteral("original"), entry.original},
                                 {QStringLiteral("size"), entry.size},
                                 {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256)},
                                 {QStringLiteral("modifiedMs"), entry.modifiedMs}});
    const QJsonObject root{{QStringLiteral("program"), QStringLiteral("echo")},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("created"), created.toString(Qt::ISODate)},
                           {QStringLiteral("examDatabase"), examDatabase},
                           {QStringLiteral("serverDatabase"), serverDatabase},
                           {QStringLiteral("files"), files}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

const BackupEntry* BackupManifest::find(BackupEntry::Kind kind) const
{
    const auto found = std::find_if(files.cbegin(), files.cend(),
                                    [kind](const BackupEntry& entry) { return entry.kind == kind; });
    // Returns the first entry of that kind, or nullptr when there is none. The pointer stays valid
    // only while files is unchanged.
    return found == files.cend() ? nullptr : &*found;
}

QHash<QString, const BackupEntry*> BackupManifest::picturesByOriginal() const
{
    QHash<QString, const BackupEntry*> pictures;
    for (const BackupEntry& entry : files)
        if (entry.kind == BackupEntry::Kind::Picture)
            pictures.insert(entry.original, &entry);
    return pictures;
}

QString backupFolderName(const QDateTime& time)
{
    // The fixed-width, zero-padded digits make string order match time order; 08:00:05 ends the
    // name in 080005.
    return kFolderPrefix + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

std::optional<std::pair<QString, BackupManifest>> newestBackup(const QString& target)
{
    const QDir dir(target);
    // The names sort by time; a same-second suffix sorts after its plain name.
    QStringList names = dir.entryList({kFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    // A plain string sort orders the names by time, and the reverse walk tries the newest first.
    std::sort(names.begin(), names.end());
    for (auto name = names.crbegin(); name != names.crend(); ++name) {
        // Folders whose names end in .part are never offered as a backup.
        if (name->endsWith(QStringLiteral(".part")))
            continue;
        // A folder whose manifest cannot be read is passed over, and the next older one is tried.
        if (Result<BackupManifest> manifest = BackupManifest::read(dir.filePath(*name)))
            return std::pair{dir.filePath(*name), *manifest};
    }
    return std::nullopt;
}
