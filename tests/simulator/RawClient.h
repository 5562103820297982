// A host side written with nothing but sockets and termios, to talk to the
// simulator byte by byte. Every read is bounded by a deadline.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace rawclient {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Owns one descriptor, which the destructor closes; copying and move assignment are deleted and
// the move constructor leaves the source at -1, so only the object currently holding the
// descriptor closes it.
class Connection {
public:
    // Connects to an IPv4 address and port; a failed connect yields an object with fd -1 and the
    // saved errno, so callers check ok() and error() rather than catching.
    static Connection tcp(const std::string& ip, int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // errno is copied before close(), since close() may set errno itself.
            const int e = errno;
            close(fd);
            return Connection(-1, e);
        }
        return Connection(fd, 0);
    }

    static Connection unixSocket(const std::string& path)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // At most size-1 bytes are copied, so the last byte of the zero-initialised address stays
        // a terminator.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            const int e = errno;
            close(fd);
            return Connection(-1, e);
        }
        return Connection(fd, 0);
    }

    // Opens a serial device the way a host program does: raw, 8N1, no flow control.
    static Connection serial(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            return Connection(-1, errno);
        }
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        // CLOCAL ignores the modem control lines and CREAD enables the receiver; hardware flow
        // control is then cleared.
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        // With VMIN and VTIME both 0, a read returns at once with whatever is queued, so all
        // waiting is done by poll() in read().
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetspeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
        // Discards bytes queued before this open, so the first read sees only answers to requests
        // sent on this connection.
        tcflush(fd, TCIOFLUSH);
        return Connection(fd, 0);
    }

    Connection(Connection&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }

    void send(const Bytes& bytes)
    {
        // write() may accept fewer bytes than asked, so the loop resumes at the offset reached; a
        // zero or negative return throws with the errno text.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // Reads until count bytes arrived, the peer closed, or the timeout passed.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 2000ms)
    {
        Bytes out;
        // The deadline is fixed once, so the whole call is bounded by timeout rather than each
        // chunk getting a fresh timeout.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < count) {
            // Remaining time is recomputed each pass; with 2000ms and a first chunk after 300ms,
            // the next poll waits at most about 1700ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout or error ends the loop with what has arrived so far; callers compare
            // the size with what they asked for.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            std::uint8_t buf[1024];
            // The read is capped at the bytes still wanted, so bytes of a following answer stay
            // queued for the next read() call.
            const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) {
                // Only a zero return, an orderly close by the peer, sets the flag; a read error
                // just stops the loop.
                peerClosed_ = n == 0;
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // Sends a request and reads the answer of the given size.
    Bytes exchange(const Bytes& request, std::size_t answerSize, std::chrono::milliseconds timeout = 2000ms)
    {
        send(request);
        return read(answerSize, timeout);
    }

    bool peerClosed() const { return peerClosed_; }

private:
    Connection(int fd, int error) : fd_(fd), error_(error) {}
    int fd_;
    int error_;
    // Set by read(); nothing here clears it once it becomes true.
    bool peerClosed_ = false;
};

// Module command frame with a reply of known length (short form up to 250).
inline Bytes moduleFrame(std::size_t replyLength, const Bytes& payload)
{
    Bytes f;
    // Short form is 0x02, reply length, payload size; above 250 it is 0x20 with a big-endian
    // 16-bit length, so 4096 becomes 0x20 0x10 0x00.
    if (replyLength <= 250) {
        f = {0x02, static_cast<std::uint8_t>(replyLength), static_cast<std::uint8_t>(payload.size())};
    } else {
        f = {0x20, static_cast<std::uint8_t>(replyLength >> 8), static_cast<std::uint8_t>(replyLength & 0xFF),
             static_cast<std::uint8_t>(payload.size())};
    }
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

inline Bytes broadcastFrame(const Bytes& payload)
{
    // A broadcast header is 0x00 followed by the payload length, with no reply length.
    Bytes f{0x00, static_cast<std::uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

inline Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// a is taken by value, so the caller's first vector is left unchanged.
inline Bytes cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace rawclient
