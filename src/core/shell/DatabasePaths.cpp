#include "shell/DatabasePaths.h"

#include "shared/UserDialogs.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace
{
bool isOrdinaryFile(const QFileInfo& info)
{
    return info.exists() && info.isFile() && !info.isHidden();
}

bool patternMatchesAFile(const QString& pattern)
{
    const QFileInfo info(pattern);
    const QDir folder = info.dir();
    return !folder.entryList({info.fileName()}, QDir::Files | QDir::NoDotAndDotDot).isEmpty();
}
} // namespace

bool fileExistsOrWarn(const QString& path, UserDialogs& dialogs)
{
    if (path.isEmpty())
        return false;
    const bool isPattern = QFileInfo(path).fileName().contains(QLatin1Char('*')) ||
                           QFileInfo(path).fileName().contains(QLatin1Char('?'));
    if (isPattern ? patternMatchesAFile(path) : isOrdinaryFile(QFileInfo(path)))
        return true;
    dialogs.inform(path + QChar(13) + QStringLiteral("文件不存在，可能已被移动或删除！"));
    return false;
}

bool checkDatabasePaths(const SettingsStore& settings, UserDialogs& dialogs)
{
    const bool examDatabaseOk = fileExistsOrWarn(settings.read(SettingsKeys::ExamDatabase), dialogs);
    const QString dictionary = settings.read(SettingsKeys::Dictionary);
    const bool dictionaryOk = fileExistsOrWarn(dictionary, dialogs) &&
                              dictionary.endsWith(QStringLiteral("Systemdoc.mdb"), Qt::CaseSensitive);
    return examDatabaseOk && dictionaryOk;
}
