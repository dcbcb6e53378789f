// echo-profile: run before echo by ./run and by the installed launcher. On a first start
// (no settings for echo at all) it prepares the doctor's own data folder and settings so
// that the program opens ready to use; otherwise it does nothing.
#include "shared/DataFiles.h"
#include "store/FirstRunProfile.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("echo"));
    SettingsStore settings(SettingsStore::defaultFilePath());
    const Result<ProfileOutcome> profile = createFirstRunProfile(
        settings, defaultProfileFolder(), dataFilePath(QStringLiteral("Systemdoc.mdb")));
    if (!profile) {
        std::fprintf(stderr, "echo-profile: %s\n", qPrintable(profile.error()));
        return 1;
    }
    if (*profile == ProfileOutcome::Created)
        std::printf("已建立初始数据：%s\n", qPrintable(QDir::toNativeSeparators(defaultProfileFolder())));
    return 0;
}
