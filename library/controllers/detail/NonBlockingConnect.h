// Connecting a stream socket with a deadline: the socket is made
// non-blocking first, so an unreachable controller costs at most the limit
// instead of the system's own connect timeout.
#pragma once

#include <chrono>
#include <sys/socket.h>

namespace KyraxLibrary::detail {

// Connects `fd` to `peer` within `limit` and leaves it non-blocking. Returns
// 0 when connected, else the system error number; the caller closes `fd` on
// failure.
int ConnectNonBlocking(int fd, const sockaddr* peer, socklen_t length, std::chrono::milliseconds limit);

} // namespace KyraxLibrary::detail
