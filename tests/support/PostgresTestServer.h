#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A throwaway PostgreSQL cluster for one test program: initdb into a temporary folder,
// listening on 127.0.0.1 with a free port (and on a Unix socket in that folder), stopped
// and removed with this object. PostgreSQL refuses to run as root: as root (CI) the
// cluster runs as the user "nobody".
//
// Logins: the superuser "echo" needs no password; the role "doctor" (password
// "doctor-secret") logs in over TCP by password only, for the tests of ~/.pgpass.
class PostgresTestServer final
{
public:
    static inline const QString SuperUser = QStringLiteral("echo");
    static inline const QString PasswordUser = QStringLiteral("doctor");
    static inline const QString Password = QStringLiteral("doctor-secret");

    // Tests run the server without flushing to disk; a benchmark of saves wants the
    // durable commits of a real server.
    enum class Commits { Unflushed, Durable };

    explicit PostgresTestServer(Commits commits = Commits::Unflushed) : m_commits(commits) {}
    ~PostgresTestServer();
    PostgresTestServer(const PostgresTestServer&) = delete;
    PostgresTestServer& operator=(const PostgresTestServer&) = delete;

    // Empty when the server runs, else why not (a missing program names the package).
    QString start();
    // Stops the server (fast shutdown: open connections are cut).
    QString stop();
    // Stops and starts the server again on the same port; connections open before are lost.
    QString restart();
    // Stops every process of the cluster (SIGSTOP), as a frozen host would be: the kernel
    // still accepts connections and acknowledges what is sent, nothing answers. thaw()
    // lets them go on. Empty on success, else why not.
    QString freeze();
    QString thaw();

    int port() const { return m_port; }
    QString folder() const { return m_folder.path(); }
    // postgresql://user@127.0.0.1:port/database
    QString uri(const QString& database, const QString& user = SuperUser) const;
    // Makes a new, empty database (owned by the superuser) and gives its URI.
    // The program aborts when it cannot: every test after it would be meaningless.
    QString newDatabase();
    // Runs SQL as the superuser in the database; empty on success, else the error.
    QString run(const QString& database, const QString& sql) const;

private:
    void stopWhenThisProgramEnds() const;
    // SIGSTOP or SIGCONT to the postmaster and every process it started.
    QString signalCluster(int signal);
    // Runs a PostgreSQL program as the cluster's owner; empty on success, else its output.
    QString runAsOwner(const QString& program, const QStringList& arguments) const;

    QTemporaryDir m_folder{QStringLiteral("/tmp/echo-pg-XXXXXX")};
    Commits m_commits = Commits::Unflushed;
    QString m_binaries;
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
};

// The one server of this test program, started on first use; the program ends with the
// reason when it cannot start (never a silent skip).
PostgresTestServer& testServer();
// Stops the server of testServer() if it was started; for the end of main().
void stopTestServer();
// main() of a test program that needs the server: runs the test object, then stops the
// server. Returns QTest's result.
int runWithTestServer(int argc, char** argv, QObject& test);

// Puts something right when it ends, and at the latest after `limit` from a thread of its
// own: a server frozen by a test is thawed even while the test's thread is stuck in a call
// that waits without a bound, so that call comes back and the test fails instead of hanging.
class UndoneAfter final
{
public:
    UndoneAfter(std::chrono::seconds limit, std::function<void()> undo);
    ~UndoneAfter();
    UndoneAfter(const UndoneAfter&) = delete;
    UndoneAfter& operator=(const UndoneAfter&) = delete;

private:
    std::function<void()> m_undo;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::thread m_thread; // last: starts once the members it waits on exist
};
