/*
 * Checks that paths taken from the settings name usable files or folders, and tells the user
 * through UserDialogs when one does not. Each helper returns a bool and shows at most one message
 * of its own. checkDatabasePaths reads the exam database and dictionary settings and runs both
 * checks, so each problem is reported. A server location for the exam database is only parsed here
 * and is not contacted.
 */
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
    // Hidden files fail too, so a dot-file or a hidden file is refused like a missing one.
    return info.exists() && info.isFile() && !info.isHidden();
}

bool examDatabaseNamedOrWarn(const QString& location, UserDialogs& dialogs)
{
    // Anything that is not a server location is treated as a file path.
    if (!ServerAddress::isServerLocation(location))
        return fileExistsOrWarn(location, dialogs);
    // A server location must at least parse; its parse error is shown as the message.
    if (const Result<ServerAddress> address = ServerAddress::parse(location); !address) {
        dialogs.inform(address.error());
        return false;
    }
    return true;
}
} // namespace

bool fileExistsOrWarn(const QString& path, UserDialogs& dialogs)
{
    // An empty path fails without any message, as when the setting was never filled in.
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (isOrdinaryFile(info))
        return true;
    // A FIFO or a device would block or never end when read: it is named for what it is.
    if (info.exists() && !info.isFile() && !info.isDir())
        dialogs.inform(path + QChar(13) + QStringLiteral("不是普通文件（可能是管道或设备），不能读取！"));
    else
        dialogs.inform(path + QChar(13) + QStringLiteral("文件不存在，可能已被移动或删除！"));
    return false;
}

bool folderExistsOrWarn(const QString& path, UserDialogs& dialogs)
{
    // isDir is false both for a missing path and for an ordinary file, so either one gets the
    // folder message.
    if (QFileInfo(path).isDir())
        return true;
    dialogs.inform(path + QChar(13) + QStringLiteral("文件夹不存在，可能已被移动或删除！"));
    return false;
}

bool checkDatabasePaths(const SettingsStore& settings, UserDialogs& dialogs)
{
    // Computed into its own variable before the dictionary check, so both checks run and both can
    // show a message; they are combined only at the return. The dictionary name test runs only
    // after the file passes and shows no message of its own.
    const bool examDatabaseOk = examDatabaseNamedOrWarn(settings.read(SettingsKeys::ExamDatabase), dialogs);
    const QString dictionary = settings.read(SettingsKeys::Dictionary);
    const bool dictionaryOk = fileExistsOrWarn(dictionary, dialogs) &&
                              dictionary.endsWith(QStringLiteral("Systemdoc.mdb"), Qt::CaseSensitive);
    return examDatabaseOk && dictionaryOk;
}
