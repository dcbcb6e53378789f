/*
 * Tests what only a PostgreSQL server location has. ServerAddress parses postgresql or postgres
 * URIs and refuses passwords, unsupported options and unsafe characters. Its uri() reads back to
 * an equal address. The tests also check that ExamDatabase::open and createExamDatabase report
 * each kind of connection failure in its own words, and that a password comes only from libpq's
 * password file. SqlDatabase must report a dropped connection and reconnect once the server is
 * back. initTestCase must run first: it points libpq at this test's own password file and clears
 * PGPASSWORD, so no login succeeds by a password from outside.
 */
#include "Loopback.h"
#include "PostgresTestServer.h"
#include "ResultChecks.h"
#include "store/ExamDatabase.h"
#include "store/ServerAddress.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// What only a server has: its address, its logins and the ways to it.
class ServerDatabaseTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // libpq's password file for this test; none exists unless written.
    QString passwordFile() const { return dir.filePath(QStringLiteral("pgpass")); }

private slots:
    void initTestCase()
    {
        // Set before any connection, so every libpq login in this process looks only at the test's
        // file.
        qputenv("PGPASSFILE", QFile::encodeName(passwordFile()));
        qunsetenv("PGPASSWORD");
        // The shared server is reached once here, before any data function asks it for addresses.
        testServer();
    }

    void addressesReadBack_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and port")
            << QStringLiteral("postgresql://echo@db.hospital:5433/exams") << QStringLiteral("db.hospital")
            << 5433 << QStringLiteral("exams") << QStringLiteral("echo")
            << QStringLiteral("echo@db.hospital:5433/exams");
        // Without a port the default 5432 is filled in, and with no user the shown form has no
        // user@ part.
        QTest::newRow("default port, no user")
            << QStringLiteral("postgresql://10.0.0.5/exams") << QStringLiteral("10.0.0.5") << 5432
            << QStringLiteral("exams") << QString() << QStringLiteral("10.0.0.5:5432/exams");
        // A percent-encoded host query value names a socket folder and becomes the host; the port
        // query value sets the port.
        QTest::newRow("socket folder")
            << QStringLiteral("postgresql://room2@/exams?host=%2Frun%2Fpostgresql&port=5433")
            << QStringLiteral("/run/postgresql") << 5433 << QStringLiteral("exams") << QStringLiteral("room2")
            << QStringLiteral("room2@/run/postgresql:5433/exams");
        // The short scheme is accepted, and the percent-encoded UTF-8 database name decodes to 超声.
        QTest::newRow("short scheme, Chinese database name")
            << QStringLiteral("postgres://echo@h/%E8%B6%85%E5%A3%B0") << QStringLiteral("h") << 5432
            << QString::fromUtf8("超声") << QStringLiteral("echo") << QString::fromUtf8("echo@h:5432/超声");
    }
    void addressesReadBack()
    {
        QFETCH(QString, uri);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, shown);
        // Each of these URIs must be recognised as a server location before it is parsed.
        QVERIFY(ServerAddress::isServerLocation(uri));
        const Result<ServerAddress> address = ServerAddress::parse(uri);
        VERIFY_SUCCEEDS(address);
        QCOMPARE(address->host, host);
        QCOMPARE(address->port, port);
        QCOMPARE(address->database, database);
        QCOMPARE(address->user, user);
        QCOMPARE(address->shown(), shown);
        // What the settings store is what the next start reads.
        const Result<ServerAddress> again = ServerAddress::parse(address->uri());
        VERIFY_SUCCEEDS(again);
        QCOMPARE(*again, *address);
    }

    // A password never enters the settings file; options could smuggle libpq settings in.
    void addressesRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        QTest::newRow("password in the user part")
            << QStringLiteral("postgresql://echo:secret@h/exams") << QString::fromUtf8("不能写密码");
        QTest::newRow("password option")
            << QStringLiteral("postgresql://echo@h/exams?password=secret") << QString::fromUtf8("不能写密码");
        QTest::newRow("other option") << QStringLiteral("postgresql://echo@h/exams?options=-c%20x%3Dy")
                                      << QString::fromUtf8("不受支持");
        QTest::newRow("no database") << QStringLiteral("postgresql://echo@h/")
                                     << QString::fromUtf8("没有数据库名");
        // 70000 is above the largest TCP port, 65535.
        QTest::newRow("port out of range")
            << QStringLiteral("postgresql://echo@h:70000/exams") << QString::fromUtf8("不对");
        // The decoded host would carry a quote and a space followed by another setting, so the
        // parser must refuse the quote itself.
        QTest::newRow("quote in a value")
            << QStringLiteral("postgresql://echo@/exams?host=%2Ftmp%27%20sslmode%3Ddisable")
            << QString::fromUtf8("不能使用的字符");
    }
    void addressesRefused()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        const Result<ServerAddress> address = ServerAddress::parse(uri);
        QVERIFY(!address);
        QVERIFY2(address.error().contains(reason), qPrintable(address.error()));
        // The refusal message must not echo the password it refused.
        QVERIFY2(!address.error().contains(QStringLiteral("secret")), qPrintable(address.error()));
        // The database layer refuses the same URI rather than connecting with it.
        QVERIFY(!ExamDatabase::open(uri));
    }

    // Each way a connection fails is told apart, so the doctor knows whom to call.
    void connectionFailuresSayWhy_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("reason");
        // These rows are built against the live test server, so they exist only once it is
        // running.
        PostgresTestServer& server = testServer();
        // A free loopback port has no listener, so the failure is in reaching the server, not in
        // logging in.
        QTest::newRow("nobody listens")
            << QStringLiteral("postgresql://echo@127.0.0.1:%1/postgres").arg(Loopback::freePort())
            << QString::fromUtf8("无法连接数据库服务器");
        QTest::newRow("no such database")
            << server.uri(QStringLiteral("nowhere")) << QString::fromUtf8("没有数据库“nowhere”");
        // The password role with no password file entry and no PGPASSWORD cannot log in.
        QTest::newRow("no password for the role")
            << server.uri(QStringLiteral("postgres"), PostgresTestServer::PasswordUser)
            << QString::fromUtf8("拒绝登录");
        // A new, empty database connects but lacks the exam table echosysset.
        QTest::newRow("no exam table")
            << server.newDatabase() << QString::fromUtf8("没有检查记录表 echosysset");
    }
    void connectionFailuresSayWhy()
    {
        QFETCH(QString, uri);
        QFETCH(QString, reason);
        const auto exam = ExamDatabase::open(uri);
        QVERIFY(!exam);
        QVERIFY2(exam.error().contains(reason), qPrintable(exam.error()));
    }

    // The role that needs a password logs in with the one in the password file.
    void passwordComesFromThePasswordFile()
    {
        const QString location = testServer().newDatabase();
        // Swapping SuperUser@ for PasswordUser@ gives the same database under the role that needs
        // a password.
        const QString asDoctor =
            QString(location).replace(PostgresTestServer::SuperUser + QLatin1Char('@'),
                                      PostgresTestServer::PasswordUser + QLatin1Char('@'));
        // Before the file is written the login must be refused, which shows the later success
        // comes from the file.
        const Result<> refused = createExamDatabase(asDoctor);
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QString::fromUtf8("拒绝登录")), qPrintable(refused.error()));
        QFile file(passwordFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A libpq password file line is host:port:database:user:password, and * matches any
        // database.
        file.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n")
                       .arg(testServer().port())
                       .arg(PostgresTestServer::PasswordUser, PostgresTestServer::Password)
                       .toUtf8());
        file.close();
        // libpq ignores a password file that group or others can read, so it is made owner-only.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        VERIFY_SUCCEEDS(createExamDatabase(asDoctor));
        auto exam = ExamDatabase::open(asDoctor);
        VERIFY_SUCCEEDS(exam);
        // The newly created exam table has no records; value_or(-1) makes a failed count fail the
        // comparison.
        QCOMPARE((*exam)->records().rowCount().value_or(-1), qint64(0));
        // Removing the file leaves later tests with no password file, as initTestCase set up.
        QVERIFY(QFile::remove(passwordFile()));
    }

    // A connection the server dropped is opened anew on request; while the server is
    // away it says so and stays ready for the next try.
    void reconnectAfterTheServerWasAway()
    {
        const QString location = testServer().newDatabase();
        VERIFY_SUCCEEDS(createExamDatabase(location));
        SqlDatabase db;
        VERIFY_SUCCEEDS(db.open(location));
        // stop() returns an empty string when it succeeds, and so does start() below.
        QVERIFY(testServer().stop().isEmpty());
        // The first statement after the server went away reports the connection as lost.
        const Result<> lost = db.exec(QStringLiteral("SELECT 1"));
        QVERIFY(!lost);
        QVERIFY2(lost.error().contains(QString::fromUtf8("连接已断开")), qPrintable(lost.error()));
        // Reconnecting while the server is still down fails with the can't-reach reason.
        const Result<> away = db.reconnectIfLost();
        QVERIFY(!away);
        QVERIFY2(away.error().contains(QString::fromUtf8("无法连接数据库服务器")), qPrintable(away.error()));
        // A failed reconnect keeps the location, so a later try needs nothing from the caller.
        QCOMPARE(db.location(), location);
        QVERIFY(testServer().start().isEmpty());
        VERIFY_SUCCEEDS(db.reconnectIfLost());
        VERIFY_SUCCEEDS(db.exec(QStringLiteral("SELECT 1")));
        VERIFY_SUCCEEDS(db.reconnectIfLost()); // open: nothing to do
    }
};

// A main of its own instead of the QTest macro, so that runWithTestServer can run the test
// together with the test server.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServerDatabaseTest test;
    return runWithTestServer(argc, argv, test);
}

#include "tst_serverdatabase.moc"
