// The rules behind the registration tool's tables that are not widgets: which
// rows are registered, what the target choice shows, which Bluetooth devices
// are WIMs, and the texts of saving.
#pragma once

#include "kyraxregistration/Discovery.h"
#include "kyraxregistration/SettingsDocument.h"

#include <optional>
#include <string>

namespace KyraxRegistration {

constexpr const char* SettingsSavedMessage = "Settings saved.";
constexpr const char* SettingsNotSavedMessage = "ERROR: Unable to save settings.";

// A serial row is registered unless its baud choice is "Not Registered",
// whatever its name cell holds.
std::optional<SerialRegistration> registeredSerialRow(const std::string& device, const std::string& baudChoice,
                                                      const std::string& networkName);

// "MAC: <mac>  IP: <ip>  ID: <identity>", an entry of the target choice.
std::string targetDeviceEntry(const DiscoveredModule& module);

// Bluetooth devices whose name starts with "WIM_" (case-sensitive) are WIMs.
bool isWimDeviceName(const std::string& bluetoothName);

} // namespace KyraxRegistration
