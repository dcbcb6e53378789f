#pragma once

#include <QString>

// Files shipped with the program (help manual, starter dictionary) live in
// <prefix>/share/echo beside <prefix>/bin, in the build tree as when installed.
QString dataFilePath(const QString& fileName);
