#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QString>

// Writes a file beside its target and then renames it over the target in one step, so
// the old file stays whole until the new one is complete: a failed write never spoils
// it. The new file is created with the permissions the user's umask gives new files.
// A replacement that is not committed removes its part file. A part file stays locked
// (flock) while its replacement lives, so the part files a crash or a power cut left
// behind are told from those another copy of the program is writing: they are removed
// before each write to their folder and at start-up.
class FileReplacement final
{
public:
    // Removes the part files in the folder that no replacement holds any more.
    static void removeStaleParts(const QString& folder);

    explicit FileReplacement(QString target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the empty part file in the target's folder; a writer then fills partPath().
    Result<> create();
    QString partPath() const { return m_part; }
    // Fills the part file with `bytes`, unbuffered, so a full disk is noticed here and not
    // lost in a buffer flushed later.
    Result<> write(const QByteArray& bytes);
    // Puts the part on disk and renames it over the target (or to it when there is none).
    Result<> commit();

private:
    void release();

    QString m_target;
    QString m_part;
    int m_lock = -1; // the part file, held open with its lock until the replacement ends
};
