// The Bluetooth device address of a wireless interface module as the
// settings file writes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace KyraxLibrary::detail {

// "00:11:22:33:44:55": six two-digit hexadecimal groups, most significant
// first, each followed by one separator character. Returns the six bytes least
// significant first, the order of a Bluetooth socket address. A group that is
// not two hexadecimal digits throws std::invalid_argument. The caller checks
// the length first (17 characters or more).
std::array<std::uint8_t, 6> ParseBluetoothAddress(const std::string& text);

} // namespace KyraxLibrary::detail
