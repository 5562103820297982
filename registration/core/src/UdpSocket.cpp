/*
 * Wraps one IPv4 UDP socket for the configuration protocol. The constructor opens the socket, sets
 * its options and binds it, closing the descriptor before any exception leaves, and the destructor
 * closes it. Addresses and ports go in and come out in host byte order and are converted at each
 * system call. receive waits against one deadline and reads without blocking, while drain discards
 * whatever is already queued.
 */
#include "UdpSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxRegistration {

namespace {

// Larger than any record of the protocol; a longer datagram is cut and then
// fails the length checks of its parser.
constexpr std::size_t LargestDatagram = 2048;

std::runtime_error socketError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

UdpSocket::UdpSocket(std::uint32_t localAddress, std::uint16_t localPort, bool broadcast, bool reuseAddress)
{
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw socketError("cannot open a UDP socket");
    const int on = 1;
    // A failure to set SO_REUSEADDR is ignored and binding goes ahead.
    if (reuseAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        // The error is built before close so that close cannot change errno in the message.
        const auto error = socketError("cannot enable broadcast");
        ::close(fd);
        throw error;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // A localAddress of 0 binds to every interface, and a localPort of 0 lets the system choose a
    // port.
    local.sin_addr.s_addr = htonl(localAddress);
    local.sin_port = htons(localPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        const auto error = socketError(std::string("cannot bind a UDP socket to ") + text + ":" +
                                       std::to_string(localPort));
        ::close(fd);
        throw error;
    }
}

UdpSocket::~UdpSocket()
{
    ::close(fd);
}

bool UdpSocket::sendTo(const Bytes& bytes, std::uint32_t address, std::uint16_t port)
{
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(address);
    destination.sin_port = htons(port);
    const ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    // A short send counts as a failure; a datagram is never split.
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<Datagram> UdpSocket::receive(std::chrono::milliseconds limit)
{
    // One deadline covers the whole call, so retries after EINTR or after a datagram that was gone
    // do not extend the wait; once the deadline has passed, poll is given 0.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::nullopt;
        Datagram datagram;
        datagram.bytes.resize(LargestDatagram);
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_DONTWAIT is needed because the socket itself blocks; if the datagram is gone by the
        // time of the read, the loop polls again instead of hanging.
        const ssize_t got = ::recvfrom(fd, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0) {
            // ECONNREFUSED, which can be reported for an earlier send to a closed port, is skipped
            // like a spurious wakeup.
            if (errno == EAGAIN || errno == EINTR || errno == ECONNREFUSED)
                continue;
            return std::nullopt;
        }
        // Shrinks the buffer to what arrived; a datagram longer than LargestDatagram has already
        // been cut to that size.
        datagram.bytes.resize(static_cast<std::size_t>(got));
        datagram.sender = ntohl(sender.sin_addr.s_addr);
        datagram.senderPort = ntohs(sender.sin_port);
        return datagram;
    }
}

void UdpSocket::drain()
{
    std::uint8_t discard[LargestDatagram];
    // Reads until recv fails, as it does with EAGAIN once the queue is empty; an empty datagram
    // returns 0 and keeps the loop going.
    while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) >= 0) {
    }
}

} // namespace KyraxRegistration
