// Opening the RFCOMM connection to a wireless interface module.
#pragma once

#include <chrono>
#include <string>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

namespace KyraxLibrary::detail {

// Connects to `address` ("XX:XX:XX:XX:XX:XX") on `channel` within `limit`
// and returns the non-blocking socket, or -1 after writing the reason to
// standard error. A malformed address group throws std::invalid_argument.
int ConnectRfcomm(const NetworkConfiguration* config, const std::string& address, int channel,
                  std::chrono::milliseconds limit);

} // namespace KyraxLibrary::detail
