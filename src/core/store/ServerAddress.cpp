#include "store/ServerAddress.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace
{

// A host starting with '/' is taken as a Unix socket folder rather than a host name.
bool isSocketFolder(const QString& host)
{
    return host.startsWith(QLatin1Char('/'));
}

// Values go into libpq's key=value connection text unquoted: nothing that could end a
// value or start another one.
bool isPlainValue(const QString& value)
{
    // The whole value must avoid whitespace, quotes, backslash, semicolon and equals; an empty
    // value matches, so unset fields pass.
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\"\\\\;=]*$"));
    return plain.match(value).hasMatch();
}

} // namespace

bool ServerAddress::isServerLocation(const QString& location)
{
    const QString trimmed = location.trimmed();
    return trimmed.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
           trimmed.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive);
}

Result<ServerAddress> ServerAddress::parse(const QString& uri)
{
    const QString trimmed = uri.trimmed();
    if (!isServerLocation(trimmed))
        return failure(
            QStringLiteral("不是数据库服务器的连接地址（应以 postgresql:// 开头）：%1").arg(trimmed));
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return failure(QStringLiteral("数据库服务器的连接地址写得不对：%1").arg(trimmed));
    // Checked before any field is read, so a URI with a password fails even if the rest is also
    // wrong.
    if (!url.password().isEmpty())
        return failure(QStringLiteral("连接地址中不能写密码：密码请写在 ~/.pgpass 文件中（权限 0600）。"));

    ServerAddress address;
    address.host = url.host(QUrl::FullyDecoded);
    address.port = url.port(DefaultPort);
    address.user = url.userName(QUrl::FullyDecoded);
    // The path "/exams" gives "exams"; "/a/b" gives "a/b", which the check below refuses.
    address.database = url.path(QUrl::FullyDecoded).mid(1);
    const QUrlQuery query(url);
    // Items are applied in order after the URI's own parts, so the last one wins: "?port=1&port=2"
    // gives 2.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QStringLiteral("host")) {
            address.host = value;
        } else if (key == QStringLiteral("port")) {
            bool ok = false;
            // A port that is not a number becomes 0 so the range check refuses it instead of
            // keeping the earlier value.
            address.port = value.toInt(&ok);
            if (!ok)
                address.port = 0;
        } else if (key == QStringLiteral("user")) {
            address.user = value;
        } else if (key == QStringLiteral("dbname")) {
            address.database = value;
        } else if (key == QStringLiteral("sslmode")) {
            address.sslMode = value;
        } else if (key == QStringLiteral("password")) {
            return failure(
                QStringLiteral("连接地址中不能写密码：密码请写在 ~/.pgpass 文件中（权限 0600）。"));
        } else {
            return failure(QStringLiteral("连接地址中的选项“%1”不受支持：%2").arg(key, trimmed));
        }
    }
    if (address.port < 1 || address.port > 65535)
        return failure(QStringLiteral("数据库服务器的端口号不对：%1").arg(trimmed));
    if (address.database.isEmpty() || address.database.contains(QLatin1Char('/')))
        return failure(QStringLiteral("连接地址中没有数据库名：%1").arg(trimmed));
    // Checked after the options are applied, so values from both the URI and its query are
    // covered.
    for (const QString& value : {address.host, address.user, address.database, address.sslMode}) {
        if (!isPlainValue(value))
            return failure(
                QStringLiteral("连接地址中含有不能使用的字符（空格、引号、分号或等号）：%1").arg(trimmed));
    }
    return address;
}

QString ServerAddress::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    QUrlQuery query;
    if (isSocketFolder(host)) {
        // A socket folder cannot stand where a host name goes; libpq takes it as an option.
        url.setHost(QString());
        query.addQueryItem(QStringLiteral("host"), host);
        // The default port is left out; parse restores it through DefaultPort.
        if (port != DefaultPort)
            query.addQueryItem(QStringLiteral("port"), QString::number(port));
    } else {
        url.setHost(host);
        if (port != DefaultPort)
            url.setPort(port);
    }
    if (!sslMode.isEmpty())
        query.addQueryItem(QStringLiteral("sslmode"), sslMode);
    url.setPath(QLatin1Char('/') + database);
    if (!query.isEmpty())
        url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl drops the "//" of an empty host; libpq needs it.
    if (url.host().isEmpty() && !text.startsWith(QStringLiteral("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}

QString ServerAddress::shown() const
{
    QString text;
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    // An empty host is shown as localhost, and the port is always shown, even the default.
    text += host.isEmpty() ? QStringLiteral("localhost") : host;
    text += QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + database;
    return text;
}

QString shownLocation(const QString& location)
{
    // File paths are not parsed; they only get the system's separators.
    if (!ServerAddress::isServerLocation(location))
        return QDir::toNativeSeparators(location);
    const Result<ServerAddress> address = ServerAddress::parse(location);
    return address ? address->shown() : QStringLiteral("（数据库服务器的连接地址写得不对）");
}
