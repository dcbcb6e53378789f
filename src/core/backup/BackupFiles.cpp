/*
 * File steps for backup and restore, built on POSIX open, write, link, mkdir, syncfs and stat.
 * copyFile and hashFile both open their source through openSource and read it in chunks. Each
 * chunk is hashed with Sha256 and reported to the shared BackupWork, which is checked for
 * cancellation before every read. Errors from writes, folders and syncs pass through
 * backupWriteError, which turns common errno values into plain sentences.
 */
#include "backup/BackupFiles.h"

#include "render/PictureLoader.h"
#include "shared/FailureCause.h"
#include "shared/Sha256.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackupFiles
{

namespace
{

// One buffer of this size is allocated per copy or hash, so cancellation is seen at least once per
// mebibyte read.
constexpr qint64 kChunkBytes = 1024 * 1024;

QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The reasons someone can act on in words, the rest as the system says them.
QString backupWriteError(int error, const QString& path)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满，不能写入 %1").arg(shownPath(path));
    case EROFS:
        return QStringLiteral("磁盘是只读的，不能写入 %1").arg(shownPath(path));
    // EEXIST comes from O_EXCL in copyToNewFile or from mkdir in makeFolder.
    case EEXIST:
        return QStringLiteral("%1 已经存在，不能覆盖").arg(shownPath(path));
    case ENOENT:
        // The parent folder is named, since that is what is missing: a target /media/usb/b/x.bmp
        // shows /media/usb/b.
        return QStringLiteral("文件夹不存在：%1").arg(shownPath(QFileInfo(path).path()));
    default:
        return QStringLiteral("不能写入 %1：%2").arg(shownPath(path), readableCause(error));
    }
}

// Opens an ordinary file for reading without ever waiting on a pipe or a device.
Result<std::unique_ptr<QFile>> openSource(const QString& path, bool picture)
{
    if (picture) {
        Result<std::unique_ptr<QFile>> file = openPictureFile(path);
        if (!file)
            return failure(QStringLiteral("%1：%2").arg(shownPath(path), file.error()));
        return file;
    }
    // isFile is false for a missing path, a folder, a pipe or a device, so these are refused
    // before QFile::open is reached.
    if (!QFileInfo(path).isFile())
        return failure(QStringLiteral("%1：文件不存在或不是普通文件").arg(shownPath(path)));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return failure(QStringLiteral("%1 无法打开：%2").arg(shownPath(path), file->errorString()));
    return file;
}

bool writeAll(int handle, const char* data, qint64 size)
{
    // write(2) may take fewer bytes than asked, so the loop advances past what was written. EINTR
    // retries; any other error returns false with errno left for backupWriteError.
    while (size > 0) {
        const ssize_t written = ::write(handle, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

QString cancelledText()
{
    return QStringLiteral("已取消。");
}

Result<Copied> copyToNewFile(QFile& source, const QString& target, BackupWork& work)
{
    const QByteArray name = QFile::encodeName(target);
    // O_EXCL makes creation fail with EEXIST when the target exists, so nothing is overwritten.
    // O_CLOEXEC keeps the handle out of child processes.
    const int handle = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0)
        return failure(backupWriteError(errno, target));
    // Closes and removes the partly written target before returning the failure, so no truncated
    // copy is left behind.
    const auto abandon = [&](const QString& reason) {
        ::close(handle);
        ::unlink(name.constData());
        return failure(reason);
    };
    Sha256 hash;
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    Copied copied;
    for (;;) {
        if (work.cancelled())
            return abandon(cancelledText());
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0)
            return abandon(
                QStringLiteral("%1 无法读取：%2").arg(shownPath(source.fileName()), source.errorString()));
        if (read == 0)
            break;
        if (!writeAll(handle, buffer.constData(), read))
            return abandon(backupWriteError(errno, target));
        // Bytes are hashed only after they are fully written, so the digest describes what is in
        // the target.
        hash.add(buffer.constData(), read);
        copied.size += read;
        work.addDone(read);
    }
    // close can report a write error that was deferred. errno is saved first because unlink may
    // change it.
    if (::close(handle) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        return failure(backupWriteError(error, target));
    }
    copied.sha256 = hash.hex();
    return copied;
}

Result<Copied> copyFile(const QString& source, const QString& target, bool picture, BackupWork& work)
{
    Result<std::unique_ptr<QFile>> file = openSource(source, picture);
    if (!file)
        return failure(file.error());
    return copyToNewFile(**file, target, work);
}

Result<Copied> hashFile(const QString& path, bool picture, BackupWork& work)
{
    Result<std::unique_ptr<QFile>> file = openSource(path, picture);
    if (!file)
        return failure(file.error());
    Sha256 hash;
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    Copied hashed;
    for (;;) {
        if (work.cancelled())
            return failure(cancelledText());
        const qint64 read = (*file)->read(buffer.data(), buffer.size());
        if (read < 0)
            return failure(QStringLiteral("%1 无法读取：%2").arg(shownPath(path), (*file)->errorString()));
        if (read == 0)
            break;
        hash.add(buffer.constData(), read);
        hashed.size += read;
        work.addDone(read);
    }
    hashed.sha256 = hash.hex();
    return hashed;
}

bool linkTo(const QString& existing, const QString& target)
{
    // Only success or failure is returned; on a file system that cannot link, or across file
    // systems, the caller copies instead.
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(target).constData()) == 0;
}

Result<> makeFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0)
        return failure(backupWriteError(errno, folder));
    return {};
}

Result<> syncFolder(const QString& folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return failure(backupWriteError(errno, folder));
    // syncfs flushes the whole file system that holds the folder. errno is read before close can
    // change it.
    const bool synced = ::syncfs(handle) == 0;
    const int error = errno;
    ::close(handle);
    if (!synced)
        return failure(backupWriteError(error, folder));
    return {};
}

qint64 modifiedMs(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Seconds and nanoseconds are combined into milliseconds: 12 s and 345678901 ns give 12345 ms.
    return qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

} // namespace BackupFiles
