#pragma once

#include "shared/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// What one backup folder holds, written last into it as manifest.json (plain JSON, so
// IT can read it by hand): every file with its place in the backup, where it came from,
// its size, its SHA-256 and the modification time it had, which lets the next backup on
// the same disk link an unchanged picture instead of copying it again.
struct BackupEntry {
    enum class Kind { ExamDatabase, Dictionary, Settings, Picture };

    Kind kind = Kind::Picture;
    QString path;     // inside the backup folder, with '/' separators
    QString original; // the absolute path it was copied from
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
    qint64 modifiedMs = 0;
};

struct BackupManifest {
    static QString fileName() { return QStringLiteral("manifest.json"); }

    QDateTime created;
    // The exam database setting at the time: a file path, or a server's URI (then the
    // backup holds no exam rows and no pictures).
    QString examDatabase;
    bool serverDatabase = false;
    QList<BackupEntry> files;

    // Reads `folder`/manifest.json; a failure naming what is wrong with it.
    static Result<BackupManifest> read(const QString& folder);
    QByteArray toJson() const;

    const BackupEntry* find(BackupEntry::Kind kind) const;
    // The pictures by their original paths.
    QHash<QString, const BackupEntry*> picturesByOriginal() const;
};

// The folder name a backup made at `time` gets (a suffix tells apart two in one second).
QString backupFolderName(const QDateTime& time);
// The newest complete backup in `target` (a folder named by backupFolderName holding a
// manifest that reads), or nothing.
std::optional<std::pair<QString, BackupManifest>> newestBackup(const QString& target);
