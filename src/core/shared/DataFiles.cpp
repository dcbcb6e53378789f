#include "shared/DataFiles.h"

#include <QCoreApplication>
#include <QDir>

QString dataFilePath(const QString& fileName)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/echo/") +
                           fileName);
}
