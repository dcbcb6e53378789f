#pragma once

#include "shared/BackgroundJob.h"
#include "shared/Result.h"
#include "store/DatabaseCheck.h"

#include <QObject>

class UserDialogs;

// Checks the exam database on a worker thread while the program starts, so start-up stays
// quick; the doctor hears of it only when the file is damaged or is no exam database.
class StartupDatabaseCheck final : public QObject
{
    Q_OBJECT
public:
    StartupDatabaseCheck(UserDialogs& dialogs, QObject* parent = nullptr);

    void start(const QString& path);

signals:
    // After the check and its message, if any.
    void finished();

private:
    void report();

    UserDialogs& m_dialogs;
    QString m_path;
    Result<DatabaseCheck::Report> m_report;
    BackgroundJob m_job; // last: destroyed (and waited for) first
};
