/*
 * Connects each environment callback to the library's real discovery, address, reset, interface,
 * Bluetooth and settings functions. deviceDirectory, serialProbe and protocol keep the struct's
 * defaults.
 */
#include "RegistrationEnvironment.h"

#include <kyraxregistration/SdpRecords.h>
#include <kyraxregistration/SettingsDocument.h>

namespace KyraxRegistration {

RegistrationEnvironment machineEnvironment()
{
    RegistrationEnvironment environment;
    environment.settingsPath = userSettingsPath();
    environment.search = [](const ProtocolOptions& options) { return searchModules(options); };
    environment.lookUp = [](std::uint32_t address, const ProtocolOptions& options) {
        return lookUpModule(address, options);
    };
    environment.readAddress = [](const std::string& ip, const ProtocolOptions& options) {
        return readAddressConfiguration(ip, options);
    };
    environment.interfaces = localInterfaces;
    environment.resetAll = [](const ResetProgress& progress, const ProtocolOptions& options) {
        return resetAllModules(progress, options);
    };
    environment.bluetoothDaemonRunning = bluetoothDaemonIsRunning;
    environment.rfcommChannel = [](const std::string& address) { return findRfcommChannel(address); };
    return environment;
}

bool bluetoothDaemonIsRunning()
{
    const ProgramOutput ps = runProgram({"ps", "-C", "bluetoothd"}, std::chrono::milliseconds(30000));
    // Looks for the daemon's name anywhere in the output; output without it counts as not running.
    return ps.out.find("bluetoothd") != std::string::npos;
}

} // namespace KyraxRegistration
