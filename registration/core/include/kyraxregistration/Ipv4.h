// Dotted IPv4 addresses as the registration tool shows and checks them.
// Addresses are held in host byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace KyraxRegistration {

// The standard dotted-address parser: four decimal parts, nothing else.
std::optional<std::uint32_t> parseIPv4(const std::string& text);
std::string formatIPv4(std::uint32_t address);
// Four bytes as they travel, most significant first.
std::string dottedQuad(const std::uint8_t* bytes);

} // namespace KyraxRegistration
