#pragma once

#include "shared/Result.h"
#include "store/SettingsKeys.h"

#include <QString>
#include <QStringList>
#include <array>

class SettingsStore;

enum NameList { ExaminingDoctors = 0, ReferringDoctors = 1, Departments = 2 };

// The keys of each list, indexed by NameList.
const std::array<SettingsKeys::NameListKeys, 3>& nameListKeys();

// Everything the settings dialog shows and stores.
struct SystemSettings {
    QString unit;                         // unit/unit
    QString examDatabase;                 // mdb/mdb
    QString dictionary;                   // unit/sysdb
    QString imageFolder;                  // capicture/savedir
    QString captureKey;                   // capicture/capkey, in portable key text ("F9")
    bool captureSelectsNextEmpty = false; // capicture/autonext
    QString mainTitleFont;                // fonts/MainTitle
    QString subTitleFont;                 // fonts/LittleTitle
    QString subTitle;                     // fonts/SecTitle
    QString mainTitleSize;                // fonts/MTitle, as typed or picked (" 20")
    QString subTitleSize;                 // fonts/LTitle
    QString numberLabel;                  // fonts/TXThao
    std::array<QStringList, 3> lists;     // indexed by NameList, values in store order
    QString backupFolder;                 // backup/folder
    QString backupReminderDays;           // backup/reminddays, as digits; empty: the default
};

SystemSettings readSystemSettings(const SettingsStore& store);

// Stores every value in the dialog's fixed order: unit, exam database, image folder,
// the fonts, the backup folder and reminder, the three lists (every entry under its position; keys beyond the
// list stay), and the dictionary last. All of them reach the disk in one atomic write; a failure carries the
// first failure's text.
Result<> writeSystemSettings(SettingsStore& store, const SystemSettings& settings);

// "清除列表内容": removes the keys of positions 0 .. count-1 of each list (keys never
// stored are skipped). A failure carries the first failure's text.
Result<> removeStoredListKeys(SettingsStore& store, const std::array<int, 3>& counts);

// Stores one name list anew at once: every key of its section goes, then the names are
// written under positions 0, 1, ... in order (one atomic write). Used when a single name
// is removed, so that no later position brings a removed name back.
Result<> replaceStoredNameList(SettingsStore& store, NameList list, const QStringList& names);
