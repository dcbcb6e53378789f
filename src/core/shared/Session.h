#pragma once

#include "shared/ReportRecord.h"

#include <QDate>

class SettingsStore;
class UserDialogs;
class Clock;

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

    ReportRecord CurrentReport;
    QDate StartupDate;       // "today" from start-up to exit
    float ViewRatio = 0;     // preview scale: 1, 0.75, 0.5 or 0.25
    int SelectedSlot = 1;    // image slot 1..4
    int save_id = 0;         // 1: the next editor fills itself from CurrentReport
    int PrintMode = 0;       // 1 report, 2 register book
    bool IsPrinting = false; // output goes to the printer instead of a preview page

private:
    SettingsStore& m_settings;
    UserDialogs& m_dialogs;
    const Clock& m_clock;
};
