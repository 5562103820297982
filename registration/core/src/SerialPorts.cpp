/*
 * Lists serial device nodes found in a directory. ttyUSB entries are taken as they are named,
 * while ttyS entries are kept only when the probe reports a UART type other than 0; serialPortType
 * supplies such a type through the TIOCGSERIAL ioctl.
 */
#include "kyraxregistration/SerialPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace KyraxRegistration {

std::optional<int> serialPortType(const std::string& path)
{
    // Opened non-blocking and without becoming the controlling terminal, so the open neither waits
    // for a carrier nor takes over a terminal; failure to open or to query yields nothing.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    serial_struct info{};
    const int result = ::ioctl(fd, TIOCGSERIAL, &info);
    ::close(fd);
    if (result != 0)
        return std::nullopt;
    return info.type;
}

std::vector<std::string> listSerialPorts(const std::string& directory, const SerialPortTypeProbe& probe)
{
    std::vector<std::string> ports;
    DIR* entries = ::opendir(directory.c_str());
    if (!entries)
        return ports;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        // Returned paths always begin with /dev/ whatever directory was scanned, while the probe
        // is given the path under `directory`.
        const std::string path = "/dev/" + name;
        if (path.find("/dev/ttyUSB") != std::string::npos) {
            ports.push_back(path);
        } else if (path.find("/dev/ttyS") != std::string::npos) {
            // Most ttyS nodes exist whether or not a UART is behind them; the
            // driver reports type 0 (unknown) for those.
            const auto type = probe(directory + "/" + name);
            if (type && *type != 0)
                ports.push_back(path);
        }
    }
    ::closedir(entries);
    // The readdir order is reversed, not sorted.
    std::reverse(ports.begin(), ports.end());
    return ports;
}

} // namespace KyraxRegistration
