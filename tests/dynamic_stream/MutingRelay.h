// A TCP relay between the host and a simulated controller that can make the
// controller go silent the moment the host sends the dynamic stop command:
// a controller that never sends its last packet.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace KyraxTest {

class MutingRelay {
public:
    explicit MutingRelay(int controllerPort) : target(controllerPort)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 2) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("relay cannot listen on loopback");
        port = ntohs(address.sin_port);
        worker = std::thread([this] { run(); });
    }
    ~MutingRelay()
    {
        stop = true;
        worker.join();
        closePair();
        ::close(listener);
    }

    int Port() const { return port; }
    // From the next stop command ("Y" 0x00) on, nothing the controller sends
    // reaches the host.
    void MuteAfterStopCommand() { armed = true; }
    // The controller is heard again (what it sent meanwhile stays lost).
    void Unmute()
    {
        armed = false;
        muted = false;
    }
    bool Muted() const { return muted; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        return address;
    }

    void closePair()
    {
        for (int* fd : {&host, &controller})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    // Takes the host's next connection and opens the controller's side.
    void accept()
    {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0)
            return;
        closePair();
        host = ::accept(listener, nullptr, nullptr);
        controller = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(target);
        if (host < 0 || controller < 0 ||
            ::connect(controller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            closePair();
    }

    // Moves what `from` has to `to`; false when `from` has closed.
    bool pass(int from, int to, bool fromHost)
    {
        unsigned char chunk[4096];
        const ssize_t n = ::recv(from, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            return n < 0 && (errno == EAGAIN || errno == EINTR);
        if (fromHost && armed) {
            const unsigned char stopCommand[] = {'Y', 0x00};
            if (std::search(chunk, chunk + n, stopCommand, stopCommand + 2) != chunk + n)
                muted = true;
        }
        if (!fromHost && muted)
            return true;
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t m = ::send(to, chunk + sent, std::size_t(n - sent), MSG_NOSIGNAL);
            if (m <= 0)
                return false;
            sent += m;
        }
        return true;
    }

    void run()
    {
        while (!stop) {
            if (host < 0) {
                accept();
                continue;
            }
            pollfd entries[] = {{host, POLLIN, 0}, {controller, POLLIN, 0}, {listener, POLLIN, 0}};
            if (::poll(entries, 3, 20) <= 0)
                continue;
            if (entries[2].revents & POLLIN) {
                // The host reconnects: the old pair is done with.
                accept();
                continue;
            }
            bool open = true;
            if (entries[0].revents)
                open = pass(host, controller, true);
            if (open && entries[1].revents)
                open = pass(controller, host, false);
            if (!open)
                closePair();
        }
    }

    int target;
    int listener = -1;
    int port = 0;
    int host = -1;
    int controller = -1;
    std::atomic<bool> armed{false};
    std::atomic<bool> muted{false};
    std::atomic<bool> stop{false};
    std::thread worker;
};

} // namespace KyraxTest
