/*
 * Runs DatabaseCheck::check on one location through runInBackground and, in the result callback,
 * turns the result into at most one warning. It then emits finished and deletes itself. start must
 * run first, because report reads the location stored there to choose between the server and the
 * file wording.
 */
#include "shell/StartupDatabaseCheck.h"

#include "shared/BackgroundJob.h"
#include "shared/UserDialogs.h"
#include "store/ServerAddress.h"

StartupDatabaseCheck::StartupDatabaseCheck(UserDialogs& dialogs, QObject* parent)
    : QObject(parent), m_dialogs(dialogs)
{
}

void StartupDatabaseCheck::start(const QString& location)
{
    m_location = location;
    // The worker lambda captures the location by value and so never reads the object's members
    // from the other thread.
    runInBackground(
        this, [location](BackgroundJob&) { return DatabaseCheck::check(location); },
        [this](const Result<DatabaseCheck::Report>& found) { report(found); });
}

void StartupDatabaseCheck::report(const Result<DatabaseCheck::Report>& found)
{
    // A failed check of a server location gets a prefix saying that check records cannot be saved
    // or searched, followed by the specific reason.
    if (!found && ServerAddress::isServerLocation(m_location))
        // The reason names what failed: the server, the login, the database or the table.
        m_dialogs.warn(QStringLiteral("检查记录保存在数据库服务器上，现在无法使用，报告不能保存和查询：\r") +
                       found.error());
    else if (!found)
        m_dialogs.warn(found.error());
    else if (found->condition != DatabaseCheck::Condition::Sound)
        m_dialogs.warn(DatabaseCheck::damagedMessage(m_location));
    emit finished();
    // Deletion is deferred to the event loop, so slots connected to finished run while the object
    // still exists.
    deleteLater();
}
