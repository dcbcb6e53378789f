#pragma once

#include <QString>

class SettingsStore;
class UserDialogs;

// True when `path` names an existing ordinary, non-hidden file. A path whose file name
// holds * or ? passes when at least one such file matches it. A non-empty path that
// fails shows the path, a line break and "文件不存在，可能已被移动或删除！".
bool fileExistsOrWarn(const QString& path, UserDialogs& dialogs);

// Both database paths of the settings: the exam database exists, the dictionary exists
// and its path ends in exactly "Systemdoc.mdb". Both file checks always run.
bool checkDatabasePaths(const SettingsStore& settings, UserDialogs& dialogs);
