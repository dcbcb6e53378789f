/*
 * Sets up a first-start profile in a data folder. An unreadable settings file stops it with
 * nothing changed, and any existing setting means nothing is done. Otherwise the image folder,
 * exam database and phrase dictionary are made where absent, and only then are the settings naming
 * them written. Because the files come first, every path written to settings already exists.
 */
#include "store/FirstRunProfile.h"

#include "imaging/CaptureOptions.h"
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

// An existing target is kept as it is, so a doctor's own phrases survive a later run; only a
// missing target is copied from the installed starter.
Result<> copyStarterDictionary(const QString& starter, const QString& target)
{
    if (QFileInfo::exists(target))
        return {};
    if (!QFileInfo::exists(starter))
        return failure(
            QStringLiteral("找不到随程序安装的用户辞典：%1").arg(QDir::toNativeSeparators(starter)));
    if (!QFile::copy(starter, target))
        return failure(QStringLiteral("无法复制用户辞典到：%1").arg(QDir::toNativeSeparators(target)));
    // The installed file may be read-only; the doctor's copy must take new phrases.
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOwner | QFile::WriteOwner);
    return {};
}
} // namespace

QString defaultProfileFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/echo");
}

Result<ProfileOutcome> createFirstRunProfile(SettingsStore& settings, const QString& dataFolder,
                                             const QString& starterDictionary)
{
    // Checked before anything is made, so the unreadable file and dataFolder are left exactly as
    // found.
    if (settings.isUnreadable())
        return failure(QStringLiteral("设置文件无法读取：%1\r该文件已原样保留，没有建立新的初始数据。")
                           .arg(QDir::toNativeSeparators(settings.filePath())));
    // Any setting at all counts as a profile already set, and dataFolder is not touched.
    if (!settings.isEmpty())
        return ProfileOutcome::AlreadySet;
    const QDir folder(dataFolder);
    const QString images = folder.filePath(ImageFolderName);
    // mkpath also makes dataFolder itself, which the exam database and dictionary below are
    // created in.
    if (!QDir().mkpath(images))
        return failure(QStringLiteral("无法建立文件夹：%1").arg(QDir::toNativeSeparators(images)));
    const QString exam = folder.filePath(ExamFileName);
    // An exam file already here is used, never recreated, so its rows stay.
    if (!QFileInfo::exists(exam)) {
        if (Result<> created = createExamDatabase(exam); !created)
            return failure(created.error());
    }
    const QString dictionary = folder.filePath(DictionaryFileName);
    if (Result<> copied = copyStarterDictionary(starterDictionary, dictionary); !copied)
        return failure(copied.error());

    const std::pair<SettingKey, QString> values[] = {
        {SettingsKeys::ExamDatabase, QDir::toNativeSeparators(exam)},
        {SettingsKeys::Dictionary, QDir::toNativeSeparators(dictionary)},
        {SettingsKeys::ImageFolder, QDir::toNativeSeparators(images)},
        {SettingsKeys::MainTitleSize, QStringLiteral(" 22")},
        {SettingsKeys::SubTitleSize, QStringLiteral(" 16")},
        {SettingsKeys::SubTitle, QStringLiteral("超声检查报告单")},
        {SettingsKeys::NumberLabel, QStringLiteral("B超号")},
        // Each capture goes to the next empty slot: no click on a slot before every picture.
        {SettingsKeys::CaptureSelectsNextEmpty, CaptureOptions::flagText(true)},
    };
    // The first write that fails returns its error; the values before it have already been handed
    // to settings.write.
    for (const auto& [key, value] : values) {
        if (Result<> written = settings.write(key, value); !written)
            return failure(written.error());
    }
    return ProfileOutcome::Created;
}
