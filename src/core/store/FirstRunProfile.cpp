#include "store/FirstRunProfile.h"

#include "store/ExamDatabase.h"
#include "store/PhraseDictionary.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
const QString ExamFileName = QStringLiteral("echodata.mdb");
const QString DictionaryFileName = QStringLiteral("Systemdoc.mdb");
const QString ImageFolderName = QStringLiteral("images");

bool copyStarterDictionary(const QString& starter, const QString& target, QString& error)
{
    if (QFileInfo::exists(target))
        return true;
    if (!QFileInfo::exists(starter)) {
        error = QStringLiteral("找不到随程序安装的用户辞典：%1").arg(QDir::toNativeSeparators(starter));
        return false;
    }
    if (!QFile::copy(starter, target)) {
        error = QStringLiteral("无法复制用户辞典到：%1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    // The installed file may be read-only; the doctor's copy must take new phrases.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}
} // namespace

QString defaultProfileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/echo");
}

ProfileResult createFirstRunProfile(SettingsStore& settings, const QString& dataFolder,
                                    const QString& starterDictionary, QString& error)
{
    if (!settings.isEmpty())
        return ProfileResult::AlreadySet;
    const QDir folder(dataFolder);
    const QString images = folder.filePath(ImageFolderName);
    if (!QDir().mkpath(images)) {
        error = QStringLiteral("无法建立文件夹：%1").arg(QDir::toNativeSeparators(images));
        return ProfileResult::Failed;
    }
    const QString exam = folder.filePath(ExamFileName);
    if (!QFileInfo::exists(exam) && !createExamDatabase(exam, error))
        return ProfileResult::Failed;
    const QString dictionary = folder.filePath(DictionaryFileName);
    if (!copyStarterDictionary(starterDictionary, dictionary, error))
        return ProfileResult::Failed;

    const std::pair<SettingKey, QString> values[] = {
        {SettingsKeys::ExamDatabase, QDir::toNativeSeparators(exam)},
        {SettingsKeys::Dictionary, QDir::toNativeSeparators(dictionary)},
        {SettingsKeys::ImageFolder, QDir::toNativeSeparators(images)},
        {SettingsKeys::MainTitleSize, QStringLiteral(" 22")},
        {SettingsKeys::SubTitleSize, QStringLiteral(" 16")},
    };
    for (const auto& [key, value] : values) {
        if (!settings.write(key, value)) {
            error = settings.lastError();
            return ProfileResult::Failed;
        }
    }
    return ProfileResult::Created;
}
