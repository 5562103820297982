// Opening the TCP connection to an Ethernet interface module.
#pragma once

#include <chrono>
#include <string>

namespace KyraxLibrary::detail {

// Connects to `address` (dotted IPv4 text) and `port` within `limit` and
// returns the non-blocking socket, or -1 after writing the reason to standard
// error.
int ConnectTcp(const std::string& address, int port, std::chrono::milliseconds limit);

// Waits for a non-blocking connect started on `fd` to finish within `limit`.
// Returns 0 when connected, else the system error number.
int FinishConnect(int fd, std::chrono::milliseconds limit);

} // namespace KyraxLibrary::detail
