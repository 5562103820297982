#include "detail/TcpConnect.h"

#include "detail/PollWait.h"

#include <arpa/inet.h>
#include <cerrno>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

int FinishConnect(int fd, std::chrono::milliseconds limit)
{
    const eWaitResult wait = WaitForDescriptor(fd, POLLOUT, SteadyClock::now() + limit);
    if (wait == eWaitResult::TimedOut)
        return ETIMEDOUT;
    // Writable is not connected: a refused connection is writable at once, so
    // the socket's own error decides.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

int ConnectTcp(const std::string& address, int port, std::chrono::milliseconds limit)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::cerr << "Unable to create socket." << std::endl;
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    if (port < 1 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        ::close(fd);
        std::cerr << "Unable to connect to VIVED, address lookup failed." << std::endl;
        return -1;
    }
    // Requests are a few bytes each and wait for their answer: sending them
    // at once matters more than filling segments.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    int error = 0;
    if (!MakeNonBlocking(fd)) {
        error = errno;
    } else if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        error = errno == EINPROGRESS ? FinishConnect(fd, limit) : errno;
    }
    if (error != 0) {
        ::close(fd);
        std::cerr << "Unable to connect to ethim " << error << std::endl;
        return -1;
    }
    return fd;
}

} // namespace KyraxLibrary::detail
