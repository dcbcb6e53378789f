/*
 * Checks readableCause, which turns English failure texts and errno values into a Chinese cause,
 * with the original text kept after it as a detail. Each data row of the text cases states only
 * the Chinese phrase, and the expected output is built from it. Texts it does not know, and texts
 * already in Chinese, must come back unchanged.
 */
#include "shared/FailureCause.h"

#include <QTest>
#include <cerrno>

// Causes the system, SQLite, PostgreSQL and DCMTK give in English reach the doctor in
// Chinese, with the original only as a detail.
class FailureCauseTest : public QObject
{
    Q_OBJECT
private slots:
    void englishCauses_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("shown");
        // Builds the expected text as the Chinese phrase followed by （详细信息：original）. For example,
        // "Permission denied" must become 权限被拒绝（详细信息：Permission denied）.
        const auto row = [](const char* name, const QString& original, const QString& chinese) {
            QTest::newRow(name) << original << QStringLiteral("%1（详细信息：%2）").arg(chinese, original);
        };
        row("full disk", QStringLiteral("No space left on device"), QStringLiteral("磁盘已满"));
        // The SQLite message has more text after the known cause and must still map to 磁盘已满.
        row("SQLite full", QStringLiteral("database or disk is full Unable to fetch row"),
            QStringLiteral("磁盘已满"));
        row("read-only file system", QStringLiteral("Read-only file system"), QStringLiteral("磁盘是只读的"));
        row("SQLite read-only", QStringLiteral("attempt to write a readonly database"),
            QStringLiteral("数据库是只读的"));
        row("permission", QStringLiteral("Permission denied"), QStringLiteral("权限被拒绝"));
        row("refused", QStringLiteral("TCP Initialization Error: Connection refused"),
            QStringLiteral("连接被拒绝"));
        row("timeout",
            QStringLiteral("connection to server at \"10.0.0.9\", port 5432 failed: timeout expired"),
            QStringLiteral("超时，对方没有响应"));
        row("unknown host", QStringLiteral("could not translate host name \"pacs\" to address"),
            QStringLiteral("找不到主机"));
        row("unreachable", QStringLiteral("No route to host"), QStringLiteral("网络不通"));
        row("reset", QStringLiteral("Connection reset by peer"), QStringLiteral("连接被对方中断"));
        // Nothing known, or already in Chinese: as it is.
        QTest::newRow("unknown") << QStringLiteral("Illegal PDU") << QStringLiteral("Illegal PDU");
        QTest::newRow("Chinese") << QStringLiteral("设备上没有空间") << QStringLiteral("设备上没有空间");
    }
    void englishCauses()
    {
        QFETCH(QString, original);
        QTEST(readableCause(original), "shown");
    }

    // errno values read the same whatever the locale says.
    void systemErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("磁盘已满");
        // EDQUOT and ENOSPC both map to the same 磁盘已满 as the full-disk text.
        QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("磁盘已满");
        QTest::newRow("EROFS") << EROFS << QStringLiteral("磁盘是只读的");
        QTest::newRow("EACCES") << EACCES << QStringLiteral("权限被拒绝");
        QTest::newRow("ECONNREFUSED") << ECONNREFUSED << QStringLiteral("连接被拒绝");
        QTest::newRow("ETIMEDOUT") << ETIMEDOUT << QStringLiteral("超时，对方没有响应");
    }
    void systemErrors()
    {
        QFETCH(int, error);
        QFETCH(QString, chinese);
        const QString shown = readableCause(error);
        // Only the start is compared. The detail after it is the system's own text, which is not
        // fixed here.
        QVERIFY2(shown.startsWith(chinese + QStringLiteral("（详细信息：")), qPrintable(shown));
    }
};

QTEST_GUILESS_MAIN(FailureCauseTest)

#include "tst_failurecause.moc"
