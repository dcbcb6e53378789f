/*
 * Runs a throwaway PostgreSQL cluster in a temporary folder for tests. start() finds the newest
 * installed server, runs initdb once, puts a password rule in front of pg_hba.conf, and starts the
 * cluster on a free loopback port with trust login for the superuser and a password role. Tests
 * get numbered databases from newDatabase(), run SQL through short-lived QPSQL connections, and
 * can freeze, thaw or restart the cluster. testServer() creates one shared instance on first use,
 * which lives until stopTestServer(). A detached watcher stops the cluster if the test program
 * dies.
 */
#include "PostgresTestServer.h"

#include "Loopback.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <memory>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace
{

const QString kPostgresPackageHint =
    QStringLiteral(" (Debian packages postgresql and libqt6sql6-psql, see tools/build.sh)");

// The newest server version installed: /usr/lib/postgresql/<version>/bin.
QString serverBinaries()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted numerically, so 16 comes after 9; non-numeric names become 0 and sort first. The
    // newest version that has an initdb wins.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString bin = versions.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

std::unique_ptr<PostgresTestServer>& sharedServer()
{
    // A function-local static, so the server is built on first use and destroyed, stopping the
    // cluster, at program exit if stopTestServer() was never called.
    static std::unique_ptr<PostgresTestServer> server;
    return server;
}

} // namespace

PostgresTestServer::~PostgresTestServer()
{
    stop();
}

QString PostgresTestServer::runAsOwner(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command{m_binaries + QLatin1Char('/') + program};
    command += arguments;
    // PostgreSQL will not run as root, so under root each program runs as nobody through setpriv,
    // with supplementary groups cleared. start() hands the folder to nobody for the same reason.
    if (::geteuid() == 0) {
        command = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups")} +
                  command;
        process.start(QStringLiteral("setpriv"), command);
    } else {
        process.start(command.takeFirst(), command);
    }
    // Waits up to 60 s, matching the -t 60 that pg_ctl is given below.
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish: ") + process.errorString();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

QString PostgresTestServer::start()
{
    // Calling start() while the server runs does nothing.
    if (m_running)
        return {};
    m_binaries = serverBinaries();
    if (m_binaries.isEmpty())
        return QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql") +
               kPostgresPackageHint;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's QPSQL driver is missing") + kPostgresPackageHint;
    if (!m_folder.isValid())
        return QStringLiteral("cannot make a temporary folder: ") + m_folder.errorString();
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody ||
            ::chown(QFile::encodeName(m_folder.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return QStringLiteral("cannot hand the temporary folder to the user nobody");
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // initdb runs only once per folder. restart() reuses the data directory and skips this step.
    if (!QFile::exists(data)) {
        if (QString failed =
                runAsOwner(QStringLiteral("initdb"),
                           {QStringLiteral("-D"), data, QStringLiteral("-U"), SuperUser,
                            QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                            QStringLiteral("--no-locale"), QStringLiteral("-N")});
            !failed.isEmpty())
            return failed;
        // The password role logs in by password only; the first matching line wins.
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read pg_hba.conf");
        const QByteArray rest = hba.readAll();
        hba.close();
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("host all " + PasswordUser.toUtf8() + " 127.0.0.1/32 scram-sha-256\n" + rest) < 0)
            return QStringLiteral("cannot write pg_hba.conf");
        hba.close();
    }
    QString reason;
    // Another program may take the free port between asking and binding: try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The first start picks a port. A restart keeps it, so URIs already handed out stay valid,
        // unless a retry needs a new port.
        if (m_port == 0 || attempt > 0)
            m_port = Loopback::freePort();
        // -k places the Unix socket in the temporary folder, and max_connections allows 60
        // clients.
        QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c max_connections=60")
                              .arg(m_port)
                              .arg(m_folder.path());
        // Unflushed trades crash safety for speed: no fsync, asynchronous commits and no full page
        // writes.
        if (m_commits == Commits::Unflushed)
            options += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
        reason =
            runAsOwner(QStringLiteral("pg_ctl"),
                       {QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-t"),
                        QStringLiteral("60"), QStringLiteral("-l"), m_folder.filePath(QStringLiteral("log")),
                        QStringLiteral("-o"), options, QStringLiteral("start")});
        if (reason.isEmpty()) {
            m_running = true;
            stopWhenThisProgramEnds();
            break;
        }
        QFile log(m_folder.filePath(QStringLiteral("log")));
        // Appends the tail of the server log to the reason, which goes to the next attempt or to
        // the caller.
        if (log.open(QIODevice::ReadOnly))
            reason += QString::fromLocal8Bit(log.readAll().right(2000));
    }
    if (!m_running)
        return reason;
    // Creates the role and the grant on a start before any database has been handed out.
    if (m_databases == 0) {
        const QString role =
            run(QStringLiteral("postgres"),
                QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(PasswordUser, Password));
        if (!role.isEmpty())
            return role;
        // Databases are copies of template1: the password role may work in every one.
        const QString granted = run(QStringLiteral("template1"),
                                    QStringLiteral("GRANT ALL ON SCHEMA public TO %1").arg(PasswordUser));
        if (!granted.isEmpty())
            return granted;
    }
    return {};
}

void PostgresTestServer::stopWhenThisProgramEnds() const
{
    // A test program that crashes never reaches stop(): a watcher of its own ends the
    // server a second after the program is gone and removes its folder, so no cluster
    // outlives its test run.
    const QString pidFile = m_folder.filePath(QStringLiteral("data/postmaster.pid"));
    // On a dead test program, the watcher first resumes a frozen postmaster and its children with
    // SIGCONT. It then sends SIGINT for a fast shutdown and waits for the pid file to vanish
    // before deleting the folder.
    const QString script =
        QStringLiteral("exec </dev/null >/dev/null 2>&1; "
                       "while kill -0 %1; do sleep 1; done; "
                       "if [ -f '%2' ]; then p=\"$(head -n 1 '%2')\"; "
                       "kill -CONT \"$p\"; pkill -CONT -P \"$p\"; kill -INT \"$p\"; while [ -f "
                       "'%2' ]; do sleep 0.2; done; fi; "
                       "rm -rf '%3'")
            .arg(QCoreApplication::applicationPid())
            .arg(pidFile, m_folder.path());
    QProcess::startDetached(QStringLiteral("bash"), {QStringLiteral("-c"), script});
}

QString PostgresTestServer::stop()
{
    if (!m_running)
        return {};
    // Cleared before pg_ctl runs, so the destructor does not try a failed stop again.
    m_running = false;
    return runAsOwner(QStringLiteral("pg_ctl"),
                      {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("-w"),
                       QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
}

QString PostgresTestServer::signalCluster(int signal)
{
    QFile pidFile(m_folder.filePath(QStringLiteral("data/postmaster.pid")));
    if (!m_running || !pidFile.open(QIODevice::ReadOnly))
        return QStringLiteral("the test server is not running");
    // The first line of postmaster.pid holds the postmaster's pid.
    const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
    QList<qint64> processes{postmaster};
    // Children from /proc/<pid>/stat: "pid (name) state ppid ...", the name may hold spaces.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Skips past the last ')' and the space after it, so fields[0] is the state and fields[1]
        // the parent pid. For example, "123 (postgres: w) S 100 ..." gives a parent of 100.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == postmaster)
            processes.append(entry.toLongLong());
    }
    for (const qint64 process : std::as_const(processes)) {
        // Only direct children are signalled. A failure on a child that has already exited is
        // ignored, but a failure on the postmaster is reported.
        if (::kill(pid_t(process), signal) != 0 && process == postmaster)
            return QStringLiteral("cannot signal the postmaster %1").arg(postmaster);
    }
    return {};
}

QString PostgresTestServer::freeze()
{
    // Stopping the postmaster and its children makes the server hang without closing connections;
    // thaw() resumes it.
    return signalCluster(SIGSTOP);
}

QString PostgresTestServer::thaw()
{
    return signalCluster(SIGCONT);
}

QString PostgresTestServer::restart()
{
    // A fast stop, then a start that keeps the data folder and the port.
    if (QString stopped = stop(); !stopped.isEmpty())
        return stopped;
    return start();
}

QString PostgresTestServer::uri(const QString& database, const QString& user) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(m_port).arg(database);
}

QString PostgresTestServer::run(const QString& database, const QString& sql) const
{
    // A unique connection name, so repeated calls never share a QSqlDatabase entry.
    const QString name = QStringLiteral("test-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setDatabaseName(database);
        db.setUserName(SuperUser);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = query.lastError().text();
        }
        db.close();
    }
    // The inner scope has already destroyed db, which Qt needs before removeDatabase can drop the
    // connection.
    QSqlDatabase::removeDatabase(name);
    return error;
}

QString PostgresTestServer::newDatabase()
{
    // Databases are numbered from 1 per server: exams_1, exams_2, and so on.
    const QString name = QStringLiteral("exams_%1").arg(++m_databases);
    if (QString failed = run(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name));
        !failed.isEmpty())
        qFatal("cannot make the test database %s: %s", qPrintable(name), qPrintable(failed));
    return uri(name);
}

PostgresTestServer& testServer()
{
    std::unique_ptr<PostgresTestServer>& server = sharedServer();
    // Creates and starts the shared server on the first call. A failed start aborts the test
    // program.
    if (!server) {
        server = std::make_unique<PostgresTestServer>();
        if (const QString failed = server->start(); !failed.isEmpty())
            qFatal("the PostgreSQL test server cannot start: %s", qPrintable(failed));
    }
    return *server;
}

void stopTestServer()
{
    sharedServer().reset();
}

int runWithTestServer(int argc, char** argv, QObject& test)
{
    // Returns qExec's failure count. The server is stopped whether or not tests failed.
    const int failed = QTest::qExec(&test, argc, argv);
    stopTestServer();
    return failed;
}

// The thread waits until limit passes or the destructor sets m_done, then runs undo in either
// case. Undo therefore runs once, at the latest after limit.
UndoneAfter::UndoneAfter(std::chrono::seconds limit, std::function<void()> undo)
    : m_undo(std::move(undo)), m_thread([this, limit] {
          std::unique_lock lock(m_mutex);
          m_ended.wait_for(lock, limit, [this] { return m_done; });
          m_undo();
      })
{
}

UndoneAfter::~UndoneAfter()
{
    {
        const std::lock_guard lock(m_mutex);
        // Setting m_done under the mutex before notifying wakes the waiting thread early. join()
        // then returns only after undo has finished.
        m_done = true;
    }
    m_ended.notify_one();
    m_thread.join();
}
