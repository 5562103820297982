// A UDP socket for the configuration protocol: every receive waits at most a
// given time.
#pragma once

#include "kyraxregistration/ConfigurationDatagrams.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace KyraxRegistration {

struct Datagram {
    Bytes bytes;
    std::uint32_t sender = 0;  // host byte order
    std::uint16_t senderPort = 0;
};

class UdpSocket {
public:
    // Throws std::runtime_error with the system's reason when the socket
    // cannot be opened or bound.
    UdpSocket(std::uint32_t localAddress, std::uint16_t localPort, bool broadcast, bool reuseAddress);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool sendTo(const Bytes& bytes, std::uint32_t address, std::uint16_t port);
    // The next datagram, or nothing when none comes within `limit`.
    std::optional<Datagram> receive(std::chrono::milliseconds limit);
    // Discards datagrams already waiting.
    void drain();

private:
    int fd = -1;
};

} // namespace KyraxRegistration
