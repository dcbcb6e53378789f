/*
 * Names capture files after a moment in time, checks the image folder before capturing, and writes
 * each picture to a new file without ever replacing an existing one. Failures come back as Chinese
 * messages that name the folder with native separators and, for writes, give a cause: lack of
 * space, a read-only disk, or the file's own error text.
 */
#include "imaging/CaptureFiles.h"

#include "shared/FailureCause.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace
{
QString shown(const QString& folder)
{
    return QDir::toNativeSeparators(folder);
}

// Why a write into `folder` failed: a full disk said in words, else the system's reason.
QString writeFailureCause(const QString& folder, qint64 needed, const QFile& file)
{
    const QStorageInfo disk(folder);
    // Free space is checked before anything else, so a full disk is reported in words even when
    // the system error says something different.
    if (disk.isValid() && disk.bytesAvailable() < needed)
        return QStringLiteral("磁盘已满");
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("磁盘是只读的");
    return readableCause(file.errorString());
}
} // namespace

namespace CaptureFiles
{

QString baseName(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyyMMddHHmmss"));
}

Result<> checkFolder(const QString& folder, const QString& pictures)
{
    const QString cannotSave = pictures + QStringLiteral("无法保存。");
    if (folder.isEmpty())
        return failure(QStringLiteral("没有设置图像文件夹，") + cannotSave +
                       QStringLiteral("\r请在“设置”的“图像采集”页中选择图像文件夹。"));
    const QFileInfo info(folder);
    if (!info.isDir())
        return failure(QStringLiteral("图像文件夹不存在：") + shown(folder) + QStringLiteral("\r") +
                       cannotSave);
    if (!info.isWritable())
        return failure(QStringLiteral("图像文件夹不能写入：") + shown(folder) + QStringLiteral("\r") +
                       cannotSave);
    return {};
}

Result<QString> writeNewFile(const QString& folder, const QString& baseName, const QByteArray& content)
{
    // Two captures in one second share a base name; a number keeps them apart.
    constexpr int kMostTries = 1000;
    for (int number = 1; number <= kMostTries; ++number) {
        // The first try uses the bare name, then -2, -3 and so on up to -1000, so
        // 20021231230509-2.bmp follows 20021231230509.bmp.
        const QString name = number == 1 ? baseName : baseName + QLatin1Char('-') + QString::number(number);
        const QString path = folder + QDir::separator() + name + QStringLiteral(".bmp");
        QFile file(path);
        // NewOnly claims the name atomically: an existing file is never opened.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Only a file that already exists leads to the next name; any other open failure stops
            // at once.
            if (QFileInfo::exists(path))
                continue;
            return failure(QStringLiteral("图片不能保存到图像文件夹 ") + shown(folder) +
                           QStringLiteral("：") + writeFailureCause(folder, content.size(), file));
        }
        const bool written = file.write(content) == content.size() && file.flush();
        file.close();
        if (written && file.error() == QFileDevice::NoError)
            return path;
        // A short write, a failed flush or an error on close removes the partial file, so no
        // truncated picture is left behind.
        const QString cause = writeFailureCause(folder, content.size(), file);
        file.remove();
        return failure(QStringLiteral("图片不能保存到图像文件夹 ") + shown(folder) + QStringLiteral("：") +
                       cause);
    }
    // Reached only when all 1000 names are already taken.
    return failure(QStringLiteral("图像文件夹 ") + shown(folder) + QStringLiteral(" 中已有太多同名的图片：") +
                   baseName);
}

} // namespace CaptureFiles
