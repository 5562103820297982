// A connection whose controller end has sent the given bytes, all of them,
// and closed its side: reads on the host end end at the end of the bytes
// instead of waiting out their time limit. The host end goes to whoever
// opens it first (a socket stream's opener); both ends are closed at the end.
#pragma once

#include "FuzzCheck.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KyraxFuzz {

class SentConnection {
public:
    // bytes must fit in the socket's buffer: nothing reads them yet.
    explicit SentConnection(const std::vector<std::uint8_t>& bytes)
    {
        int pair[2];
        KYRAX_FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
        hostEnd = pair[0];
        controllerEnd = pair[1];
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(controllerEnd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            KYRAX_FUZZ_CHECK(n > 0);
            sent += std::size_t(n);
        }
        ::shutdown(controllerEnd, SHUT_WR);
    }
    ~SentConnection()
    {
        if (hostEnd >= 0)
            ::close(hostEnd);
        ::close(controllerEnd);
    }
    SentConnection(const SentConnection&) = delete;
    SentConnection& operator=(const SentConnection&) = delete;

    // The opener a socket stream takes: the host end once, then nothing.
    auto opener()
    {
        return [this] {
            const int fd = hostEnd;
            hostEnd = -1;
            return fd;
        };
    }

private:
    int hostEnd = -1;
    int controllerEnd = -1;
};

} // namespace KyraxFuzz
