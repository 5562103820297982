#include "wireless/RfcommConnect.h"

#include "wireless/BluetoothAddress.h"
#include "detail/NonBlockingConnect.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

int ConnectRfcomm(const std::string& address, int channel, std::chrono::milliseconds limit)
{
    if (address.size() <= 16) {
        std::cerr << "Incorrect address format." << std::endl;
        return -1;
    }
    // Parsed before the socket exists, so a malformed address leaks nothing.
    const std::array<std::uint8_t, 6> device = ParseBluetoothAddress(address);
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) {
        std::cerr << "Unable to create socket." << std::endl;
        return -1;
    }
    sockaddr_rc peer{};
    peer.rc_family = AF_BLUETOOTH;
    for (std::size_t i = 0; i < device.size(); ++i)
        peer.rc_bdaddr.b[i] = device[i];
    peer.rc_channel = std::uint8_t(channel);
    const int error = ConnectNonBlocking(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, limit);
    if (error != 0) {
        ::close(fd);
        std::cerr << "Unable to connect to WIM: " << error << std::endl;
        return -1;
    }
    return fd;
}

} // namespace KyraxLibrary::detail
