/*
 * Small helpers that turn form choices into registration rows and display text: a serial row
 * exists only when a baud other than NotRegistered is chosen, and WIM devices are told apart by
 * the "WIM_" name prefix.
 */
#include "kyraxregistration/RegistrationRows.h"

namespace KyraxRegistration {

std::optional<SerialRegistration> registeredSerialRow(const std::string& device, const std::string& baudChoice,
                                                      const std::string& networkName)
{
    if (baudChoice == NotRegistered)
        return std::nullopt;
    return SerialRegistration{device, baudChoice, networkName};
}

std::string targetDeviceEntry(const DiscoveredModule& module)
{
    return "MAC: " + module.mac + "  IP: " + module.ip + "  ID: " + module.identity;
}

bool isWimDeviceName(const std::string& bluetoothName)
{
    return bluetoothName.rfind("WIM_", 0) == 0;
}

} // namespace KyraxRegistration
