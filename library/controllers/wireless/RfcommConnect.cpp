/*
 * Opens a connected RFCOMM socket to a module. The address length is checked and the address is
 * parsed before any socket exists. The descriptor is closed on every failure after creation, so
 * the caller owns one only on success.
 */
#include "wireless/RfcommConnect.h"
#include "KyraxProblemReport.h"

#include "wireless/BluetoothAddress.h"
#include "detail/NonBlockingConnect.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

int ConnectRfcomm(const NetworkConfiguration* config, const std::string& address, int channel,
                  std::chrono::milliseconds limit)
{
    // 17 characters is the shortest full address, so 16 or fewer is reported here; a longer string
    // passes, and the parser reads only its first 17 characters.
    if (address.size() <= 16) {
        ReportProblem(config, "Incorrect address format.");
        return -1;
    }
    // Parsed before the socket exists, so a malformed address leaks nothing.
    const std::array<std::uint8_t, 6> device = ParseBluetoothAddress(address);
    const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM);
    if (fd < 0) {
        ReportProblem(config, "Unable to create socket.");
        return -1;
    }
    sockaddr_rc peer{};
    peer.rc_family = AF_BLUETOOTH;
    // Bytes go in least significant first, as the parser returns them: "00:11:22:33:44:55" gives
    // b[0] = 0x55 and b[5] = 0x00.
    for (std::size_t i = 0; i < device.size(); ++i)
        peer.rc_bdaddr.b[i] = device[i];
    peer.rc_channel = std::uint8_t(channel);
    const int error = ConnectNonBlocking(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer, limit);
    if (error != 0) {
        ::close(fd);
        ReportProblem(config, "Unable to connect to WIM: " + std::to_string(error));
        return -1;
    }
    return fd;
}

} // namespace KyraxLibrary::detail
