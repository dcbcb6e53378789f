#include "common/QtTranslations.h"
#include "common/QtUserDialogs.h"
#include "shared/Clock.h"
#include "shared/DataFiles.h"
#include "shared/Fonts.h"
#include "shared/Session.h"
#include "shell/MainWindow.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QFont>
#include <QLocale>

int main(int argc, char* argv[])
{
    // Without a Chinese language hint fontconfig draws Chinese text in Japanese shapes.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "zh-cn");
    QApplication app(argc, argv);
    // Settings stay under the name "echo"; the desktop knows the program by its command name,
    // so the task bar shows the menu entry's name and icon.
    QApplication::setApplicationName(QStringLiteral("echo"));
    QApplication::setDesktopFileName(desktopName());
    QApplication::setWindowIcon(applicationIcon());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    installQtChineseTranslations();

    Fonts::installSongSubstitution();

    SettingsStore settings(SettingsStore::defaultFilePath());
    QtUserDialogs dialogs;
    SystemClock clock;
    Session session(settings, dialogs, clock);

    MainWindow mainWindow(session);
    mainWindow.startUp();
    return QApplication::exec();
}
