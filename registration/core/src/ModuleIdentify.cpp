// The module's identify command over TCP, as the library's controller
// identify sends it.
#include "kyraxregistration/Discovery.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace KyraxRegistration {

namespace {

// Owns one descriptor and closes it when the scope ends, so every early return in identifyModule
// closes the socket; copying is deleted so the descriptor is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Milliseconds until the deadline, used as poll's timeout; it is clamped to 0 so that a deadline
// already passed makes poll return at once instead of passing a negative value, which would block
// without end.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(left.count(), 0));
}

// Waits for `events` until the deadline; false when it passed or the socket failed.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd ready{fd, events, 0};
        const int polled = ::poll(&ready, 1, millisecondsLeft(deadline));
        // When a signal interrupts poll, the loop polls again with only the time that is left, so
        // the deadline does not move.
        if (polled < 0 && errno == EINTR)
            continue;
        return polled > 0 && (ready.revents & events) != 0;
    }
}

// Starts the connect on the non-blocking socket and, while it is in progress, waits up to `limit`
// for writability, then reads SO_ERROR to learn whether it succeeded; an address that is not
// dotted IPv4 fails at once.
bool connected(int fd, const std::string& ip, std::uint16_t port, std::chrono::milliseconds limit)
{
    sockaddr_in module{};
    module.sin_family = AF_INET;
    module.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &module.sin_addr) != 1)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&module), sizeof module) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (!waitFor(fd, POLLOUT, std::chrono::steady_clock::now() + limit))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

std::string identifyModule(const std::string& ip, const ProtocolOptions& options)
{
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // A module that cannot be reached yields an empty string, whereas one that accepts the
    // connection but cannot be sent the command yields UnavailableIdentity.
    if (socket.get() < 0 || !connected(socket.get(), ip, options.identifyPort, options.identifyConnectWait))
        return {};

    const std::uint8_t identify[] = {'I', 0x00, 0x00};
    if (::send(socket.get(), identify, sizeof identify, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof identify))
        return UnavailableIdentity;

    Bytes reply;
    const auto deadline = std::chrono::steady_clock::now() + options.identifyReadWait;
    // Reads until IdentifyReplySize bytes have arrived, the peer closes, an error occurs, or the
    // one deadline for the whole reply passes; each recv asks only for the bytes still missing, so
    // the reply never grows past that size.
    while (reply.size() < IdentifyReplySize && waitFor(socket.get(), POLLIN, deadline)) {
        std::uint8_t chunk[IdentifyReplySize];
        const ssize_t got = ::recv(socket.get(), chunk, IdentifyReplySize - reply.size(), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        if (got > 0)
            reply.insert(reply.end(), chunk, chunk + got);
    }
    // Any reply that identityFromReply does not accept, short ones included, gives
    // UnavailableIdentity.
    return identityFromReply(reply).value_or(UnavailableIdentity);
}

} // namespace KyraxRegistration
