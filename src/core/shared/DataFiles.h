#pragma once

#include <QIcon>
#include <QString>

// Files shipped with the program (help manual, starter dictionary) live in
// <prefix>/share/echo beside <prefix>/bin, in the build tree as when installed.
QString dataFilePath(const QString& fileName);

// The name the desktop knows the program by: its command, its desktop entry and its icon.
QString desktopName();

// The program's icon in every size installed into <prefix>/share/icons/hicolor.
QIcon applicationIcon();
