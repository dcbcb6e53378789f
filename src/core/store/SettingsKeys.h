#pragma once

#include <QString>

// A setting's place in the store: its section and key, stored exactly so.
struct SettingKey {
    QString section;
    QString key;
};

// Every setting the program reads or writes, in one place.
namespace SettingsKeys
{
inline const SettingKey Unit{QStringLiteral("unit"), QStringLiteral("unit")};
inline const SettingKey ExamDatabase{QStringLiteral("mdb"), QStringLiteral("mdb")};
inline const SettingKey Dictionary{QStringLiteral("unit"), QStringLiteral("sysdb")};
inline const SettingKey ImageFolder{QStringLiteral("capicture"), QStringLiteral("savedir")};
inline const SettingKey CaptureSource{QStringLiteral("capicture"), QStringLiteral("source")};
inline const SettingKey CaptureKey{QStringLiteral("capicture"), QStringLiteral("capkey")};
inline const SettingKey CaptureSelectsNextEmpty{QStringLiteral("capicture"), QStringLiteral("autonext")};
inline const SettingKey MainTitleFont{QStringLiteral("fonts"), QStringLiteral("MainTitle")};
inline const SettingKey SubTitleFont{QStringLiteral("fonts"), QStringLiteral("LittleTitle")};
inline const SettingKey SubTitle{QStringLiteral("fonts"), QStringLiteral("SecTitle")};
inline const SettingKey MainTitleSize{QStringLiteral("fonts"), QStringLiteral("MTitle")};
inline const SettingKey SubTitleSize{QStringLiteral("fonts"), QStringLiteral("LTitle")};
inline const SettingKey NumberLabel{QStringLiteral("fonts"), QStringLiteral("TXThao")};

// DICOM: this station, the PACS that receives the reports, the modality worklist provider.
inline const SettingKey StationAeTitle{QStringLiteral("dicom"), QStringLiteral("StationAE")};
inline const SettingKey StationPort{QStringLiteral("dicom"), QStringLiteral("StationPort")};
inline const SettingKey PacsAeTitle{QStringLiteral("dicom"), QStringLiteral("PacsAE")};
inline const SettingKey PacsHost{QStringLiteral("dicom"), QStringLiteral("PacsHost")};
inline const SettingKey PacsPort{QStringLiteral("dicom"), QStringLiteral("PacsPort")};
inline const SettingKey WorklistAeTitle{QStringLiteral("dicom"), QStringLiteral("WorklistAE")};
inline const SettingKey WorklistHost{QStringLiteral("dicom"), QStringLiteral("WorklistHost")};
inline const SettingKey WorklistPort{QStringLiteral("dicom"), QStringLiteral("WorklistPort")};
inline const SettingKey SendToPacsAfterSave{QStringLiteral("dicom"), QStringLiteral("SendAfterSave")};
inline const SettingKey WorklistOnlyThisStation{QStringLiteral("dicom"),
                                                QStringLiteral("WorklistOnlyThisStation")};
inline const SettingKey UidRoot{QStringLiteral("dicom"), QStringLiteral("UidRoot")};

// Backups of a workstation's data: the folder chosen last, when the last backup was made
// (ISO date and time), after how many days start-up reminds (0: never), and since when
// the reminder counts while no backup was ever made.
inline const SettingKey BackupFolder{QStringLiteral("backup"), QStringLiteral("folder")};
inline const SettingKey LastBackup{QStringLiteral("backup"), QStringLiteral("last")};
inline const SettingKey BackupReminderDays{QStringLiteral("backup"), QStringLiteral("reminddays")};
inline const SettingKey BackupCountedSince{QStringLiteral("backup"), QStringLiteral("since")};

// The three name lists: a section each, keys "name 0", "name 1", ... in list order.
struct NameListKeys {
    QString section;
    QString keyPrefix;
    SettingKey key(int position) const
    {
        return {section, keyPrefix + QLatin1Char(' ') + QString::number(position)};
    }
};
inline const NameListKeys ExaminingDoctors{QStringLiteral("namesilt"), QStringLiteral("name")};
inline const NameListKeys ReferringDoctors{QStringLiteral("snamesilt"), QStringLiteral("sname")};
inline const NameListKeys Departments{QStringLiteral("keshilist"), QStringLiteral("keshi")};
} // namespace SettingsKeys
