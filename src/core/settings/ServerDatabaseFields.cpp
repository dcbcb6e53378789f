/*
 * Converts the server fields to a ServerAddress and back, checking the host, the database name and
 * the port, and runs the dialog's test and create commands on that address. Both commands first
 * open a SqlDatabase in an inner block to look for the exam table. The test then opens it as an
 * ExamDatabase to see that it can be used, and checks the picture table on a fresh connection. The
 * create command either adds the companion tables an existing exam table lacks, or builds the
 * whole exam database.
 */
#include "settings/ServerDatabaseFields.h"

#include "store/ExamDatabase.h"
#include "store/PictureTable.h"
#include "store/SqlDatabase.h"
#include "store/StudyTable.h"

ServerDatabaseFields ServerDatabaseFields::fromAddress(const ServerAddress& address)
{
    // The port becomes its decimal text; the other fields go over unchanged.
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
    // An empty port leaves address.port as a default ServerAddress has it.
    const QString portText = port.trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        address.port = portText.toInt(&ok);
        // "54a" fails toInt. 0 and 70000 are numbers but out of range. All of these are refused,
        // quoting the text as typed.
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
        // A missing table is not a failure. The text still says the connection works and points
        // the doctor to "新建".
        if (!*present)
            return connected + QStringLiteral("\r数据库中还没有检查记录表 echosysset，请点“新建”建立。");
    }
    // A table of that name made by another program would be refused on every save.
    if (const Result<std::unique_ptr<ExamDatabase>> exam = ExamDatabase::open(uri); !exam)
        return failure(connected + QStringLiteral("\r但检查记录表 echosysset 不能使用：") + exam.error());
    const QString usable = connected + QStringLiteral("\r数据库中已有检查记录表 echosysset，可以使用。");
    // This second connection checks only the picture table, after the exam table has been
    // accepted.
    SqlDatabase database;
    if (Result<> opened = database.open(uri); !opened)
        return failure(opened.error());
    const Result<bool> pictures = CompanionTables::present(database, PictureTable::table());
    if (!pictures)
        return failure(pictures.error());
    // A missing picture table still returns success text, because exam records can be stored; only
    // the wording warns that pictures cannot.
    if (!*pictures)
        return usable +
               QStringLiteral(
                   "\r但数据库中没有图片表 echopicture（由较早的版本建立）：报告的图片不能存入服务器，"
                   "其他工作站看不到它们。请点“新建”补建这张表。");
    // ensure runs on a table that is already present. Its error is put in the message as missing
    // authorisation, and the result still counts as success.
    if (const Result<> granted = CompanionTables::ensure(database, PictureTable::table()); !granted)
        return usable + QStringLiteral("\r但") + granted.error() +
               QStringLiteral("：报告的图片不能存入服务器。请信息科按说明书授权。");
    return usable;
}

Result<QString> createServerExamTable(const ServerAddress& address)
{
    {
        // A table made by an older version lacks the tables added since: they are added.
        SqlDatabase database;
        if (Result<> opened = database.open(address.uri()); !opened)
            return failure(opened.error());
        const Result<bool> present = database.hasTable(ExamColumns::Table);
        if (!present)
            return failure(present.error());
        // On an existing exam table, the study and picture tables are each made only when absent.
        // The first table that cannot be made fails the command.
        if (*present) {
            QStringList added;
            for (const CompanionTable* table : {&StudyTable::table(), &PictureTable::table()}) {
                const Result<bool> there = CompanionTables::present(database, *table);
                if (!there)
                    return failure(there.error());
                if (*there)
                    continue;
                if (Result<> made = CompanionTables::ensure(database, *table); !made)
                    return failure(QStringLiteral("不能建立表 %1：%2").arg(table->name, made.error()));
                added << table->name;
            }
            // When nothing was missing, "新建" fails and names the address, leaving the existing
            // tables untouched.
            if (added.isEmpty())
                return failure(QStringLiteral("服务器上的数据库中已经有检查记录表 echosysset，没有新建：%1")
                                   .arg(address.shown()));
            return QStringLiteral("数据库中已经有检查记录表 echosysset；已补建它缺少的表 %1：%2")
                .arg(added.join(QStringLiteral("、")), address.shown());
        }
    }
    // Reached only when the exam table is absent, after the probe connection's block has ended.
    if (Result<> created = createExamDatabase(address.uri()); !created)
        return failure(created.error());
    return QStringLiteral("已在数据库服务器上新建检查记录表 echosysset：%1").arg(address.shown());
}
