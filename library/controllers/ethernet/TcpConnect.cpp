/*
 * Opens a TCP connection to an IPv4 address and port within a time limit. Each failure closes the
 * socket, reports a problem against the given configuration and returns -1, and success returns
 * the connected descriptor.
 */
#include "ethernet/TcpConnect.h"
#include "KyraxProblemReport.h"

#include "detail/NonBlockingConnect.h"

#include <arpa/inet.h>
#include <string>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

int ConnectTcp(const NetworkConfiguration* config, const std::string& address, int port,
               std::chrono::milliseconds limit)
{
    // Close-on-exec keeps the descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ReportProblem(config, "Unable to create socket.");
        return -1;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    // A port outside 1–65535, such as 70000, gets the same address-lookup report as unparsable
    // text. It is rejected before the truncated value set just above is ever used.
    if (port < 1 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        ::close(fd);
        ReportProblem(config, "Unable to connect to VIVED, address lookup failed.");
        return -1;
    }
    // Requests are a few bytes each and wait for their answer: sending them
    // at once matters more than filling segments.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    // The error number returned here appears in the report.
    const int error = ConnectNonBlocking(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, limit);
    if (error != 0) {
        ::close(fd);
        ReportProblem(config, "Unable to connect to ethim " + std::to_string(error));
        return -1;
    }
    return fd;
}

} // namespace KyraxLibrary::detail
