#include "shell/DatabasePaths.h"

#include "shared/UserDialogs.h"
#include "store/ServerAddress.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace
{
bool isOrdinaryFile(const QFileInfo& info)
{
    return info.exists() && info.isFile() && !info.isHidden();
}
} // namespace

bool fileExistsOrWarn(const QString& path, UserDialogs& dialogs)
{
    if (path.isEmpty())
        return false;
    if (isOrdinaryFile(QFileInfo(path)))
        return true;
    dialogs.inform(path + QChar(13) + QStringLiteral("文件不存在，可能已被移动或删除！"));
    return false;
}

bool folderExistsOrWarn(const QString& path, UserDialogs& dialogs)
{
    if (QFileInfo(path).isDir())
        return true;
    dialogs.inform(path + QChar(13) + QStringLiteral("文件夹不存在，可能已被移动或删除！"));
    return false;
}

bool checkDatabasePaths(const SettingsStore& settings, UserDialogs& dialogs)
{
    // A server is no file: the start-up check tests the connection off the window's thread.
    const QString examDatabase = settings.read(SettingsKeys::ExamDatabase);
    const bool examDatabaseOk =
        ServerAddress::isServerLocation(examDatabase) || fileExistsOrWarn(examDatabase, dialogs);
    const QString dictionary = settings.read(SettingsKeys::Dictionary);
    const bool dictionaryOk = fileExistsOrWarn(dictionary, dialogs) &&
                              dictionary.endsWith(QStringLiteral("Systemdoc.mdb"), Qt::CaseSensitive);
    return examDatabaseOk && dictionaryOk;
}
