#pragma once

#include "backup/BackupWork.h"
#include "shared/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// Makes one dated backup folder inside a folder the user chose (a USB disk, a network
// share): a consistent copy of the exam database taken while the program may be saving,
// the phrase dictionary, the settings file, every picture the exam rows name and the
// manifest (see BackupManifest). A picture unchanged since the newest backup in the same
// folder is a hard link to that backup's copy where the disk can link. The folder is
// written under a ".part" name and renamed only when complete: a full disk or a cancel
// removes it and leaves every earlier backup as it was.
namespace ExamBackup
{

struct Sources {
    QString examDatabase; // the setting: a file path, or a server URI (no rows or pictures then)
    QString dictionary;
    QString settingsFile;
};

struct Outcome {
    QString folder;
    int pictures = 0;
    int linkedPictures = 0; // of them, linked to the previous backup instead of copied
    QStringList missing;    // files the rows or settings name that are not there (not backed up)
};

Result<Outcome> make(const Sources& sources, const QString& target, const QDateTime& now, BackupWork& work);

} // namespace ExamBackup
