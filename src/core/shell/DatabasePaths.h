#pragma once

#include <QString>

class SettingsStore;
class UserDialogs;

// True when `path` names an existing ordinary, non-hidden file. A non-empty path that
// fails shows the path, a line break and "文件不存在，可能已被移动或删除！".
bool fileExistsOrWarn(const QString& path, UserDialogs& dialogs);

// True when `path` names an existing folder (empty or not); otherwise shows the path, a
// line break and "文件夹不存在，可能已被移动或删除！".
bool folderExistsOrWarn(const QString& path, UserDialogs& dialogs);

// Both database paths of the settings: the exam database exists, the dictionary exists
// and its path ends in exactly "Systemdoc.mdb". Both file checks always run. An exam
// database on a server passes when its address reads; whether the server answers is
// for the start-up check, which runs off the window's thread.
bool checkDatabasePaths(const SettingsStore& settings, UserDialogs& dialogs);
