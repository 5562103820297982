#include "serial/SerialPort.h"

#include "detail/PollWait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

unsigned int SerialSpeedFor(int baudRate)
{
    switch (baudRate) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 230400: return B230400;
    case 460800: return B460800;
    default: return B115200;
    }
}

namespace {

// Pseudo-terminal slaves (/dev/pts/N) use these major device numbers.
constexpr unsigned int FirstPtyMajor = 136;
constexpr unsigned int LastPtyMajor = 143;

bool isPseudoTerminal(int port)
{
    struct stat status {};
    if (::fstat(port, &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned int deviceMajor = major(status.st_rdev);
    return deviceMajor >= FirstPtyMajor && deviceMajor <= LastPtyMajor;
}

} // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& path, int baudRate)
{
    Close();
    // Non-blocking so that every wait is a poll with a deadline; no
    // controlling terminal, so a port can never take over the process's.
    const int port = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0)
        return false;
    termios settings{};
    if (::tcgetattr(port, &settings) != 0) {
        ::close(port);
        return false;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 10;
    const speed_t speed = SerialSpeedFor(baudRate);
    ::cfsetispeed(&settings, speed);
    ::cfsetospeed(&settings, speed);
    if (::tcsetattr(port, TCSANOW, &settings) != 0) {
        ::close(port);
        return false;
    }
    ::tcflush(port, TCIOFLUSH);
    hasTransmitter = !isPseudoTerminal(port);
    fd = port;
    return true;
}

void SerialPort::Close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    received.clear();
    receivedStart = 0;
}

bool SerialPort::Write(const unsigned char* bytes, std::size_t count)
{
    if (fd < 0)
        return false;
    const auto deadline = SteadyClock::now() + WriteLimit;
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::write(fd, bytes + sent, count - sent);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        if (WaitForDescriptor(fd, POLLOUT, deadline) != eWaitResult::Ready)
            return false;
    }
    // A pseudo-terminal hands written bytes straight to its other side:
    // once written they have left, and there is nothing to wait for.
    while (hasTransmitter && ::tcdrain(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

std::size_t SerialPort::takeReceived(unsigned char* buffer, std::size_t count)
{
    const std::size_t take = std::min(count, received.size() - receivedStart);
    if (take == 0)
        return 0;
    std::memcpy(buffer, received.data() + receivedStart, take);
    receivedStart += take;
    if (receivedStart == received.size()) {
        received.clear();
        receivedStart = 0;
    }
    return take;
}

std::size_t SerialPort::Read(unsigned char* buffer, std::size_t count)
{
    if (fd < 0)
        return 0;
    std::size_t got = takeReceived(buffer, count);
    const auto deadline = SteadyClock::now() + ReadLimit;
    // Wait before reading: a terminal read that finds nothing waits for the
    // driver's input work, and right after a request nothing is there yet.
    while (got < count) {
        if (WaitForDescriptor(fd, POLLIN, deadline) != eWaitResult::Ready)
            break;
        unsigned char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            const std::size_t used = std::min(std::size_t(n), count - got);
            std::memcpy(buffer + got, chunk, used);
            got += used;
            received.insert(received.end(), chunk + used, chunk + n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // An error, or nothing although the port said there was: it hung up.
        break;
    }
    return got;
}

void SerialPort::Flush()
{
    // Output has already drained: every write waits for it.
    received.clear();
    receivedStart = 0;
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
}

} // namespace KyraxLibrary::detail
