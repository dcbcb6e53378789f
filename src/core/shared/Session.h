#pragma once

#include "shared/ExamInHand.h"

#include <QDate>
#include <memory>

class Clock;
class ExamDatabase;
class SettingsStore;
class UserDialogs;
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

    // The report in hand with its pictures: every window shows and changes this one.
    ExamInHand& exam() { return m_exam; }
    const ExamInHand& exam() const { return m_exam; }

    QDate startupDate;    // "today" from start-up to exit
    int selectedSlot = 1; // image slot 1..4
    // Rebuilds the working copy of the selected slot's picture after the image window
    // changes the slot or its picture; null while nothing holds a working copy.
    WorkingCopyRefresh* workingCopyRefresh = nullptr;
    // The exam database server connection 保存 keeps between saves (see ReportSaver);
    // null until a save went to a server.
    std::shared_ptr<ExamDatabase> keptExamDatabase;

private:
    SettingsStore& m_settings;
    UserDialogs& m_dialogs;
    const Clock& m_clock;
    ExamInHand m_exam;
};
