#pragma once

#include "shared/Result.h"

#include <QString>

// Where a shared exam database lives: a PostgreSQL server named by a connection URI,
//   postgresql://user@host:port/dbname
//   postgresql://user@/dbname?host=/run/postgresql&port=5432   (a Unix socket folder)
// The exam database setting holds either such a URI or a file path. A password never
// appears here: libpq reads it from the user's ~/.pgpass or the environment.
struct ServerAddress {
    static constexpr int DefaultPort = 5432;

    QString host; // a host name, an address or a Unix socket folder; empty: libpq's default
    int port = DefaultPort;
    QString database;
    QString user;    // empty: the login name, as libpq does
    QString sslMode; // empty: libpq's default ("prefer")

    // True when the setting names a server rather than a file.
    static bool isServerLocation(const QString& location);
    // Reads a URI; a failure (in Chinese) for another scheme, a password in the URI, a
    // missing database name or an option this program does not pass on.
    static Result<ServerAddress> parse(const QString& uri);

    // The URI that parse() reads back to this address.
    QString uri() const;
    // For messages: "user@host:port/database".
    QString shown() const;

    bool operator==(const ServerAddress&) const = default;
};

// A database location for a message: a file path as the system writes it, a server as
// "user@host:port/database". An address that does not read may hold a password: it is
// never shown.
QString shownLocation(const QString& location);
