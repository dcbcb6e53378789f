/*
 * Probes loopback TCP ports with plain POSIX sockets. freePort() binds to port 0 so the kernel
 * picks a port, then reads that port back; accepts() tries a single connect.
 */
#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Loopback
{

namespace
{
sockaddr_in address(int port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    // Port and address are converted to network byte order, as sockaddr_in requires.
    result.sin_port = htons(static_cast<unsigned short>(port));
    result.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return result;
}
} // namespace

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound = address(0);
    socklen_t length = sizeof(bound);
    // Stays 0 when bind or getsockname fails. The socket is closed right away, so the port is only
    // known to be free at the moment of asking.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        port = ntohs(bound.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = address(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0;
    ::close(fd);
    return ok;
}

} // namespace Loopback
