#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A tiny file system of its own (a tmpfs), for a disk that fills up or turns
// read-only. Mounting needs root; tests skip where it is not allowed.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(const QString& size)
    {
        m_mounted =
            QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                        QStringLiteral("-o"), QStringLiteral("size=") + size,
                                                        QStringLiteral("tmpfs"), m_folder.path()}) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder.path()});
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }
    QString path(const QString& fileName) const { return m_folder.filePath(fileName); }
    bool makeReadOnly()
    {
        return QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), m_folder.path()}) == 0;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};
