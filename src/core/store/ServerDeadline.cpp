#include "store/ServerDeadline.h"

#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace
{

// The socket of a QPSQL connection; -1 for any other driver or a connection not open.
int serverSocket(const QSqlDatabase& connection)
{
    const QSqlDriver* driver = connection.driver();
    if (!driver)
        return -1;
    const QVariant handle = driver->handle();
    // Qt registers the handle's type under the struct's name (PGconn is a typedef of it).
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return -1;
    PGconn* server = *static_cast<PGconn* const*>(handle.constData());
    return server ? PQsocket(server) : -1;
}

} // namespace

ServerDeadline::ServerDeadline() : m_thread([this] { watch(); }) {}

ServerDeadline::~ServerDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

ServerDeadline::Watch::Watch(ServerDeadline* deadline, const QSqlDatabase& connection) : m_deadline(deadline)
{
    if (m_deadline)
        m_deadline->arm(serverSocket(connection));
}

ServerDeadline::Watch::~Watch()
{
    if (m_deadline)
        m_deadline->disarm();
}

bool ServerDeadline::cutOff() const
{
    const std::lock_guard lock(m_mutex);
    return m_cut;
}

std::uint64_t ServerDeadline::cutCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_cuts;
}

void ServerDeadline::arm(int socket)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_depth++ == 0) {
            m_cut = false;
            m_socket = socket;
        }
        m_until = std::chrono::steady_clock::now() + Limit;
    }
    m_changed.notify_all();
}

void ServerDeadline::disarm()
{
    // The socket is forgotten under the lock, before the caller may close it: a cut can
    // never reach a descriptor reused for something else.
    const std::lock_guard lock(m_mutex);
    if (--m_depth == 0)
        m_socket = -1;
}

void ServerDeadline::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_socket < 0) {
            m_changed.wait(lock);
            continue;
        }
        if (m_changed.wait_until(lock, m_until) == std::cv_status::timeout && m_socket >= 0 &&
            std::chrono::steady_clock::now() >= m_until) {
            // Shutting down, not closing: the descriptor stays libpq's, its wait ends.
            ::shutdown(m_socket, SHUT_RDWR);
            m_cut = true;
            ++m_cuts;
            m_socket = -1;
        }
    }
}
