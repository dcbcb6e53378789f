#pragma once

#include <QSqlDatabase>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A bound on how long a statement may wait for the server. A server that stops answering
// (a frozen host, a dead network path) leaves libpq waiting without end: its kernel still
// accepts and acknowledges what is sent, so neither TCP timeouts nor the server's own
// statement_timeout fire. This watch cuts the connection's socket from a thread of its own
// once the deadline has passed: the waiting call then fails at once and the caller tells
// the doctor that the server does not answer. The connection is lost with it and made anew
// on the next try; what the statement was doing is rolled back by the server, a commit
// sent before the cut may or may not have happened.
class ServerDeadline final
{
public:
    // How long a statement may take before the server counts as not answering: longer
    // than a save waits for another workstation's lock (lock_timeout, ServerConnection).
    static constexpr std::chrono::milliseconds Limit{7000};

    ServerDeadline();
    ~ServerDeadline();
    ServerDeadline(const ServerDeadline&) = delete;
    ServerDeadline& operator=(const ServerDeadline&) = delete;

    // Watches the connection from construction to destruction; the deadline starts anew
    // with every statement, nested ones too (a statement made of several keeps watching
    // until the outermost ends).
    class Watch final
    {
    public:
        Watch(ServerDeadline* deadline, const QSqlDatabase& connection);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        ServerDeadline* m_deadline;
    };

    // True when the last statement watched was cut off, until the next one starts.
    bool cutOff() const;
    // How many statements were cut off so far: whether one was while something ran.
    std::uint64_t cutCount() const;

private:
    void arm(int socket);
    void disarm();
    void watch();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_depth = 0;
    int m_socket = -1;
    std::chrono::steady_clock::time_point m_until;
    bool m_cut = false;
    std::uint64_t m_cuts = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
