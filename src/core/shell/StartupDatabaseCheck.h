#pragma once

#include "shared/Result.h"
#include "store/DatabaseCheck.h"

#include <QObject>

class UserDialogs;

// Checks the exam database on a worker thread while the program starts, so start-up stays
// quick; the doctor hears of it only when the file is damaged or is no exam database, or
// when the server holding it cannot be used.
class StartupDatabaseCheck final : public QObject
{
    Q_OBJECT
public:
    StartupDatabaseCheck(UserDialogs& dialogs, QObject* parent = nullptr);

    // Starts the check of a file path or server URI; the object deletes itself once the
    // check is told. Destroyed before (the program quits), it neither waits for a slow
    // server nor speaks.
    void start(const QString& location);

signals:
    // After the check and its message, if any.
    void finished();

private:
    void report(const Result<DatabaseCheck::Report>& found);

    UserDialogs& m_dialogs;
    QString m_location;
};
