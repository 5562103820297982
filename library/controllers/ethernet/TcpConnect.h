// Opening the TCP connection to an Ethernet interface module.
#pragma once

#include <chrono>
#include <string>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

namespace KyraxLibrary::detail {

// Connects to `address` (dotted IPv4 text) and `port` within `limit` and
// returns the non-blocking socket, or -1 after writing the reason to standard
// error.
int ConnectTcp(const NetworkConfiguration* config, const std::string& address, int port,
               std::chrono::milliseconds limit);

} // namespace KyraxLibrary::detail
