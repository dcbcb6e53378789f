#pragma once

#include "shared/Result.h"
#include "store/ServerAddress.h"

#include <QSqlError>
#include <QString>

// The PostgreSQL side of SqlDatabase: connecting through Qt's QPSQL driver and telling a
// doctor in Chinese what went wrong on the server.
namespace ServerConnection
{

// Adds and opens a QPSQL connection under connectionName. No password is passed: libpq
// takes it from ~/.pgpass or PGPASSWORD. A failure removes the connection again.
Result<> open(const QString& connectionName, const ServerAddress& address);

// The server at location (a postgresql:// URI) did not answer in time, so the statement
// was given up (see ServerDeadline).
QString noAnswer(const QString& location);

// Chinese text for an error of the server at address, or of the way to it.
QString describeError(const QSqlError& error, const ServerAddress& address);

} // namespace ServerConnection
