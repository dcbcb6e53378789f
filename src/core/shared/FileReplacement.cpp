#include "shared/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

FileReplacement::FileReplacement(QString target) : m_target(std::move(target)) {}

FileReplacement::~FileReplacement()
{
    if (!m_part.isEmpty())
        QFile::remove(m_part);
}

Result<> FileReplacement::create()
{
    const QDir folder = QFileInfo(m_target).absoluteDir();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral(".echo-%1.part")
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        QFile part(folder.filePath(name));
        // Created here, not by QTemporaryFile (which makes 0600 files): the umask decides.
        if (part.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_part = part.fileName();
            return {};
        }
        if (!part.exists())
            return failure(QStringLiteral("无法在 %1 中建立文件：%2")
                               .arg(QDir::toNativeSeparators(folder.path()), part.errorString()));
    }
    return failure(QStringLiteral("无法在 %1 中建立文件。").arg(QDir::toNativeSeparators(folder.path())));
}

Result<> FileReplacement::commit()
{
    QFile part(m_part);
    if (m_part.isEmpty() || !part.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("写好的文件已不存在。"));
    // On disk before the rename, so a power cut leaves the old file or the whole new one.
    if (::fsync(part.handle()) != 0)
        return failure(systemError());
    part.close();
    // rename(2) replaces the target in one step; the old file is never removed first.
    if (std::rename(QFile::encodeName(m_part).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failure(systemError());
    m_part.clear();
    return {};
}
