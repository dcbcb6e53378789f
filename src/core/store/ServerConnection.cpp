#include "store/ServerConnection.h"

#include "shared/FailureCause.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace ServerConnection
{

namespace
{

// Seconds to wait for a server that does not answer, before telling the doctor; libpq
// bounds the whole login with it, so a frozen server is told as quickly as a statement.
constexpr int ConnectTimeoutSeconds = 5;

// The engine's own first line, for the hospital's IT.
QString detail(const QSqlError& error)
{
    QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    return text.isEmpty() ? QString() : QStringLiteral("\n（%1）").arg(readableCause(text));
}

// libpq reports failures to connect as text only, without an SQLSTATE.
QString classifyConnectFailure(const QString& text)
{
    if (text.contains(QStringLiteral("password")) || text.contains(QStringLiteral("authentication")) ||
        (text.contains(QStringLiteral("role")) && text.contains(QStringLiteral("does not exist"))))
        return QStringLiteral("28000");
    if (text.contains(QStringLiteral("database")) && text.contains(QStringLiteral("does not exist")))
        return QStringLiteral("3D000");
    return QStringLiteral("08001");
}

} // namespace

Result<> open(const QString& connectionName, const ServerAddress& address)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return failure(QStringLiteral(
            "本机没有安装 PostgreSQL 数据库驱动（软件包 libqt6sql6-psql），无法连接数据库服务器。"));
    }
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.user);
    // Keepalives and the TCP user timeout notice a dead network path on a kept
    // connection; a host that still acknowledges but no longer answers is the
    // statements' deadline's (ServerDeadline).
    QStringList options{QStringLiteral("connect_timeout=%1").arg(ConnectTimeoutSeconds),
                        QStringLiteral("keepalives=1"),
                        QStringLiteral("keepalives_idle=30"),
                        QStringLiteral("keepalives_interval=5"),
                        QStringLiteral("keepalives_count=3"),
                        QStringLiteral("tcp_user_timeout=%1").arg(ConnectTimeoutSeconds * 1000),
                        QStringLiteral("application_name=echo")};
    if (!address.sslMode.isEmpty())
        options.append(QStringLiteral("sslmode=") + address.sslMode);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        const QString message = describeError(db.lastError(), address);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return failure(message);
    }
    // A save waits this long for another workstation's save of the same table.
    QSqlQuery settings(db);
    if (!settings.exec(QStringLiteral("SET lock_timeout = '5s'"))) {
        const QString message = describeError(settings.lastError(), address);
        settings = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return failure(message);
    }
    // Pictures (echopicture) compress with lz4 in a fraction of the time of the server's
    // default, which made up half of a save with four pictures. A server older than 14 or
    // built without lz4 refuses the setting and keeps its default: that is no failure.
    (void)settings.exec(QStringLiteral("SET default_toast_compression = 'lz4'"));
    return {};
}

QString noAnswer(const QString& location)
{
    return QStringLiteral("数据库服务器没有响应：%1\r请检查服务器和网络，稍后再试。")
        .arg(shownLocation(location));
}

QString describeError(const QSqlError& error, const ServerAddress& address)
{
    const QString server = address.shown();
    QString state = error.nativeErrorCode();
    if (state.isEmpty() && error.type() == QSqlError::ConnectionError)
        state = classifyConnectFailure(error.databaseText() + error.driverText());
    // A connection lost mid-statement ("server closed the connection unexpectedly",
    // "no connection to the server") comes without an SQLSTATE too.
    else if (state.isEmpty() && error.databaseText().contains(QStringLiteral("connection")))
        state = QStringLiteral("08006");
    const QString why = detail(error);
    // libpq gave up waiting for the login (connect_timeout): the server is there but silent.
    if (error.type() == QSqlError::ConnectionError &&
        (error.databaseText() + error.driverText()).contains(QStringLiteral("timeout expired")))
        return noAnswer(address.uri());
    if (state.startsWith(QStringLiteral("08")) || state == QStringLiteral("57P01") ||
        state == QStringLiteral("57P02") || state == QStringLiteral("57P03")) {
        if (error.type() == QSqlError::ConnectionError)
            return QStringLiteral("无法连接数据库服务器，请检查服务器是否在运行、地址和端口是否正确：%1%2")
                .arg(server, why);
        return QStringLiteral("与数据库服务器的连接已断开：%1%2").arg(server, why);
    }
    if (state.startsWith(QStringLiteral("28")))
        return QStringLiteral("数据库服务器拒绝登录，请检查用户名和密码（密码写在 ~/.pgpass 中）：%1%2")
            .arg(server, why);
    if (state == QStringLiteral("3D000"))
        return QStringLiteral("数据库服务器上没有数据库“%1”：%2%3").arg(address.database, server, why);
    if (state == QStringLiteral("42P01"))
        return QStringLiteral("数据库服务器上的数据库中没有检查记录表 echosysset：%1%2").arg(server, why);
    if (state == QStringLiteral("25006"))
        return QStringLiteral("数据库服务器上的数据库是只读的，不能写入：%1").arg(server);
    if (state == QStringLiteral("42501"))
        return QStringLiteral("没有权限访问数据库服务器上的检查记录：%1%2").arg(server, why);
    if (state == QStringLiteral("55P03") || state == QStringLiteral("40P01") ||
        state == QStringLiteral("40001"))
        return QStringLiteral("检查记录正被其他工作站写入，请稍后再试：%1").arg(server);
    if (state == QStringLiteral("53100"))
        return QStringLiteral("数据库服务器的磁盘已满，无法写入：%1").arg(server);
    if (state == QStringLiteral("25P02") || state == QStringLiteral("57014"))
        return QStringLiteral("数据库服务器中止了这次操作，请再试一次：%1%2").arg(server, why);
    return QStringLiteral("数据库服务器操作失败：%1%2").arg(server, why);
}

} // namespace ServerConnection
