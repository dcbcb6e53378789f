#pragma once

#include "dicom/DicomStudy.h"
#include "shared/ReportRecord.h"

#include <QDate>
#include <memory>

class ExamDatabase;
class SettingsStore;

class UserDialogs;
class Clock;
class WorkingCopyRefresh;

// The state every window shares for the whole run. One instance is made in main()
// (or by a test) and handed to each window; there are no hidden globals.
class Session
{
public:
    Session(SettingsStore& settings, UserDialogs& dialogs, const Clock& clock)
        : m_settings(settings), m_dialogs(dialogs), m_clock(clock)
    {
    }

    SettingsStore& settings() const { return m_settings; }
    UserDialogs& dialogs() const { return m_dialogs; }
    const Clock& clock() const { return m_clock; }

    ReportRecord currentReport;
    QDate startupDate;    // "today" from start-up to exit
    int selectedSlot = 1; // image slot 1..4
    // The four picture paths belong to the record last saved or reopened (set on save and
    // reopen, cleared by any capture, load or clearing): a new report starts without them.
    bool slotsHoldSavedRecord = false;
    bool editorFillsFromReport = false; // the next editor fills itself from currentReport
    // Rebuilds the working copy of the selected slot's picture after the image window
    // changes the slot or its picture; null while nothing holds a working copy.
    WorkingCopyRefresh* workingCopyRefresh = nullptr;
    // The DICOM identity of the report in the editor (worklist entry, identifiers sent).
    DicomStudy dicomStudy;
    // The exam database server connection 保存 keeps between saves (see ReportSaver);
    // null until a save went to a server.
    std::shared_ptr<ExamDatabase> keptExamDatabase;

private:
    SettingsStore& m_settings;
    UserDialogs& m_dialogs;
    const Clock& m_clock;
};
