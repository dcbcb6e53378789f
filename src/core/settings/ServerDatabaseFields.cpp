#include "settings/ServerDatabaseFields.h"

#include "store/ExamDatabase.h"
#include "store/SqlDatabase.h"

ServerDatabaseFields ServerDatabaseFields::fromAddress(const ServerAddress& address)
{
    return {address.host, QString::number(address.port), address.database, address.user, address.sslMode};
}

Result<ServerAddress> ServerDatabaseFields::toAddress() const
{
    ServerAddress address;
    address.host = host.trimmed();
    address.database = database.trimmed();
    address.user = user.trimmed();
    address.sslMode = sslMode;
    if (address.host.isEmpty())
        return failure(
            QStringLiteral("请填写数据库服务器的主机名或地址（或本机 Unix 套接字所在的文件夹）。"));
    if (address.database.isEmpty())
        return failure(QStringLiteral("请填写数据库服务器上的数据库名。"));
    const QString portText = port.trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        address.port = portText.toInt(&ok);
        if (!ok || address.port < 1 || address.port > 65535)
            return failure(QStringLiteral("端口应是 1 到 65535 之间的数字：%1").arg(portText));
    }
    // The setting holds the URI: an address that would not read back is refused here,
    // with the reason the setting would give later.
    return ServerAddress::parse(address.uri());
}

Result<QString> testServerConnection(const ServerAddress& address)
{
    const QString uri = address.uri();
    const QString connected = QStringLiteral("连接成功：%1").arg(address.shown());
    {
        SqlDatabase database;
        if (Result<> opened = database.open(uri); !opened)
            return failure(opened.error());
        const Result<bool> present = database.hasTable(ExamColumns::Table);
        if (!present)
            return failure(present.error());
        if (!*present)
            return connected + QStringLiteral("\r数据库中还没有检查记录表 echosysset，请点“新建”建立。");
    }
    // A table of that name made by another program would be refused on every save.
    if (const Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(uri); !exam)
        return failure(connected + QStringLiteral("\r但检查记录表 echosysset 不能使用：") + exam.error());
    return connected + QStringLiteral("\r数据库中已有检查记录表 echosysset，可以使用。");
}

Result<QString> createServerExamTable(const ServerAddress& address)
{
    if (Result<> created = createExamDatabase(address.uri()); !created)
        return failure(created.error());
    return QStringLiteral("已在数据库服务器上新建检查记录表 echosysset：%1").arg(address.shown());
}
