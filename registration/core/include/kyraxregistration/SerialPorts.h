// The serial ports a user can register: ttyS ports that a driver reports as
// real hardware, and every ttyUSB port.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace KyraxRegistration {

// The port type the terminal driver reports for a device, or nothing when the
// device does not open or refuses the request.
using SerialPortTypeProbe = std::function<std::optional<int>(const std::string& path)>;
std::optional<int> serialPortType(const std::string& path);

// Paths "/dev/" + name for the entries of `directory` (normally /dev), in
// reverse directory order as the tool lists them; the probe is run on the
// entry's path in `directory`.
std::vector<std::string> listSerialPorts(const std::string& directory = "/dev",
                                         const SerialPortTypeProbe& probe = serialPortType);

} // namespace KyraxRegistration
