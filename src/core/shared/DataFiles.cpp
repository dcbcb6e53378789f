#include "shared/DataFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString dataFilePath(const QString& fileName)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/echo/") +
                           fileName);
}

QString desktopName()
{
    return QStringLiteral("echo-ultrasound");
}

QIcon applicationIcon()
{
    // Read from the files rather than the icon theme: the build tree has no theme index, and
    // an installation under another prefix is not on the theme's search path.
    const QDir theme(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor"));
    const QString file = QStringLiteral("/apps/") + desktopName() + QStringLiteral(".png");
    QIcon icon;
    for (const QString& size : theme.entryList({QStringLiteral("*x*")}, QDir::Dirs))
        if (const QFileInfo png(theme.filePath(size + file)); png.isFile())
            icon.addFile(png.filePath());
    return icon;
}
