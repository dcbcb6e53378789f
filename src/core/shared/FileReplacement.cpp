/*
 * Replaces a file in three calls made in order: create() makes a uniquely named part file beside
 * the target and locks it, write() fills it, and commit() syncs it and renames it over the target.
 * The descriptor create() opens holds the flock until commit or destruction, and
 * removeStaleParts() deletes only part files whose lock it can take. Destroying the object before
 * a successful commit removes the part.
 */
#include "shared/FileReplacement.h"

#include "shared/FailureCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Why the last system call failed, in words a doctor can act on.
QString systemError()
{
    return readableCause(errno);
}
} // namespace

FileReplacement::FileReplacement(QString target) : m_target(std::move(target)) {}

FileReplacement::~FileReplacement()
{
    // m_part is cleared only by a successful commit, so this removes a part that never replaced
    // the target.
    if (!m_part.isEmpty())
        QFile::remove(m_part);
    release();
}

void FileReplacement::release()
{
    // -1 means no descriptor is held; closing the descriptor drops its flock.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

void FileReplacement::removeStaleParts(const QString& folder)
{
    const QDir dir(folder);
    // QDir::Hidden is needed because every part file name starts with a dot.
    for (const QString& name : dir.entryList({QStringLiteral(".echo-*.part")}, QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // O_NONBLOCK keeps the open from waiting on a non-regular file of that name; the S_ISREG
        // check below then leaves it alone.
        const int handle = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        struct stat status;
        // A lock that can be taken belongs to no living replacement.
        if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(handle, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(handle);
    }
}

Result<> FileReplacement::create()
{
    const QDir folder = QFileInfo(m_target).absoluteDir();
    removeStaleParts(folder.path());
    // Each attempt draws a fresh 64-bit random name, written as 16 zero-padded hex digits; only a
    // name that already exists (EEXIST) leads to another try, any other error ends at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".echo-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        const QString path = folder.filePath(name);
        // Created here, not by QTemporaryFile (which makes 0600 files): the umask decides.
        const int handle =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) {
            ::flock(handle, LOCK_EX);
            m_part = path;
            m_lock = handle;
            return {};
        }
        if (errno != EEXIST)
            return failure(QStringLiteral("无法在 %1 中建立文件：%2")
                               .arg(QDir::toNativeSeparators(folder.path()), systemError()));
    }
    return failure(QStringLiteral("无法在 %1 中建立文件。").arg(QDir::toNativeSeparators(folder.path())));
}

Result<> FileReplacement::write(const QByteArray& bytes)
{
    // Opened afresh with O_TRUNC rather than through the lock descriptor, so a second write()
    // replaces what an earlier one left.
    const int handle = ::open(QFile::encodeName(m_part).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (handle < 0)
        return failure(systemError());
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(handle, bytes.constData() + done, size_t(bytes.size() - done));
        // A write interrupted before it wrote anything is simply repeated.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that moves no byte would loop forever; it is reported as a full disk
            // instead.
            if (written == 0)
                errno = ENOSPC;
            const QString cause = systemError();
            ::close(handle);
            return failure(cause);
        }
        done += written;
    }
    // close() can report a write error deferred by the file system, so its result counts too.
    if (::close(handle) != 0)
        return failure(systemError());
    return {};
}

Result<> FileReplacement::commit()
{
    QFile part(m_part);
    // Empty m_part means create() never succeeded or the part was already committed.
    if (m_part.isEmpty() || !part.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("写好的文件已不存在。"));
    // On disk before the rename, so a power cut leaves the old file or the whole new one.
    if (::fsync(part.handle()) != 0)
        return failure(systemError());
    part.close();
    // rename(2) replaces the target in one step; the old file is never removed first.
    if (std::rename(QFile::encodeName(m_part).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failure(systemError());
    // After the rename the part name is free again; clearing it keeps the destructor from removing
    // a file later made under that name.
    m_part.clear();
    release();
    return {};
}
