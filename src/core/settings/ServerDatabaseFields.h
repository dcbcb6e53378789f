#pragma once

#include "shared/Result.h"
#include "store/ServerAddress.h"

#include <QString>

// The fields of the settings dialog's "服务器数据库" choice, as typed, and the address
// they name. The stored setting is the address's URI, so what the fields accept is
// exactly what reads back from the setting.
struct ServerDatabaseFields {
    QString host; // a host name, an address or a Unix socket folder
    QString port;
    QString database;
    QString user; // empty: the login name of the workstation's user
    // Not shown; kept so that storing the fields again keeps a hand-set TLS mode.
    QString sslMode;

    static ServerDatabaseFields fromAddress(const ServerAddress& address);
    // The address the fields name; a Chinese reason for an empty host or database, a
    // port that is no number from 1 to 65535, or a character a connection cannot carry.
    Result<ServerAddress> toAddress() const;
};

// "测试连接": connects to the server and looks for the exam table. The text for the
// doctor says "连接成功" and whether the table is there; a failure says why the server
// cannot be used (unreachable, login refused, no such database, a foreign table).
Result<QString> testServerConnection(const ServerAddress& address);

// "新建" on a server: makes the exam table with its indexes in the server's database,
// refusing when it is there already. The text tells what was made.
Result<QString> createServerExamTable(const ServerAddress& address);
