// What the registration window reaches outside itself: the settings file, the
// serial devices, the Ethernet modules, the Bluetooth daemon and sdptool. The
// program uses the machine's; tests put a private file, a simulated module
// on a loopback address and canned answers in their place.
#pragma once

#include <kyraxregistration/ApplyConfiguration.h>
#include <kyraxregistration/ConfigurationDatagrams.h>
#include <kyraxregistration/Discovery.h>
#include <kyraxregistration/LocalInterfaces.h>
#include <kyraxregistration/ProtocolOptions.h>
#include <kyraxregistration/SerialPorts.h>

#include <functional>
#include <string>
#include <vector>

namespace KyraxRegistration {

struct RegistrationEnvironment {
    std::string settingsPath;  // the per-user settings file
    std::string deviceDirectory = "/dev";
    SerialPortTypeProbe serialProbe = serialPortType;
    ProtocolOptions protocol;
    // "Search": discovery on every non-loopback interface.
    std::function<std::vector<DiscoveredModule>(const ProtocolOptions&)> search;
    // "Connect To IP" and the look-up after a static configuration.
    std::function<std::optional<DiscoveredModule>(std::uint32_t, const ProtocolOptions&)> lookUp;
    std::function<AddressRecord(const std::string& ip, const ProtocolOptions&)> readAddress;
    std::function<std::vector<LocalInterface>()> interfaces;
    std::function<std::vector<DiscoveredModule>(const ResetProgress&, const ProtocolOptions&)> resetAll;
    // Whether bluetoothd runs: without it the WIM tab stays disabled.
    std::function<bool()> bluetoothDaemonRunning;
    // The RFCOMM channel a WIM serves, -1 when none is found.
    std::function<int(const std::string& bluetoothAddress)> rfcommChannel;
};

// The machine's own: $HOME's settings file, /dev, the protocol's ports and
// time limits, `ps` and `sdptool`.
RegistrationEnvironment machineEnvironment();

// `ps -C bluetoothd` (within 30 s) names the daemon.
bool bluetoothDaemonIsRunning();

} // namespace KyraxRegistration
