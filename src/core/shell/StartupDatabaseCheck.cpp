#include "shell/StartupDatabaseCheck.h"

#include "shared/UserDialogs.h"

StartupDatabaseCheck::StartupDatabaseCheck(UserDialogs& dialogs, QObject* parent)
    : QObject(parent), m_dialogs(dialogs)
{
    connect(&m_job, &BackgroundJob::finished, this, &StartupDatabaseCheck::report);
}

void StartupDatabaseCheck::start(const QString& path)
{
    m_path = path;
    m_job.start([this](BackgroundJob&) { m_report = DatabaseCheck::check(m_path); });
}

void StartupDatabaseCheck::report()
{
    if (!m_report)
        m_dialogs.warn(m_report.error());
    else if (m_report->condition != DatabaseCheck::Condition::Sound)
        m_dialogs.warn(DatabaseCheck::damagedMessage(m_path));
    emit finished();
}
