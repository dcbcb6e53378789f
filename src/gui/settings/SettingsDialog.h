#pragma once

#include "backup/BackupRestore.h"
#include "store/SettingsStore.h"

#include <QDialog>

class QPushButton;
class QTabWidget;
class BackupPage;
class DatabasePage;
class DicomPage;
class DictionaryPage;
class HospitalPage;
class ImageFolderPage;
class ReportFormatPage;
class Session;
struct DicomSettings;
struct SystemSettings;

// The settings dialog "系统设置", the only writer of the settings store. Not modal; it
// holds its edits until 确定/应用 and discards them on 关闭. Loading runs in the
// constructor: centred on the main window, every value read from the store, the image
// folder tested, the dictionary page bound when the database paths pass the check.
class SettingsDialog final : public QDialog
{
    Q_OBJECT
public:
    enum Page {
        HospitalInfo = 0,
        ImageCapture = 1,
        ReportFormat = 2,
        Databases = 3,
        Dictionary = 4,
        Dicom = 5,
        Backup = 6
    };

    enum class AfterStore { StayOpen, Close };

    SettingsDialog(Session& session, QWidget* mainWindow);
    ~SettingsDialog() override;

    void showPage(int page);
    // Stores the settings changed in the dialog since it showed them (应用), then closes
    // the dialog when asked (确定); what it did not change stays as the file holds it, so
    // another copy's change survives. All or nothing: a value that cannot be stored, a newly chosen exam
    // database that cannot be used or a store that cannot be written is told and keeps the dialog with every
    // edit. A new server is reached off the window's thread: the store then follows
    // once it has answered, 确定 and 应用 held meanwhile.
    void storeSettings(AfterStore after);

private:
    void load(QWidget* mainWindow);
    void centreOn(const QWidget* mainWindow);
    void accept() override;
    void refuseStore(const QString& reason, Page page);
    void setStoring(bool storing);
    void writeSettings(const SystemSettings& values, const DicomSettings& dicom, AfterStore after);
    // Points the exam database, dictionary and image folder at a restored backup at once,
    // and shows them, so a later 确定 keeps them.
    void useRestoredData(const BackupRestore::Restored& restored);

    Session& m_session;
    SettingsStore::Snapshot m_shown; // the stored values the dialog shows, as last loaded or stored
    QTabWidget* m_pages;
    HospitalPage* m_hospital;
    ImageFolderPage* m_imageFolder;
    ReportFormatPage* m_reportFormat;
    DatabasePage* m_databases;
    DictionaryPage* m_dictionary;
    DicomPage* m_dicom;
    BackupPage* m_backup;
    QPushButton* m_ok;
    QPushButton* m_apply;
};
