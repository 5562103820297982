/*
 * Converts between dotted text and host-order 32-bit addresses using inet_pton and ntohl;
 * formatting writes the most significant byte first.
 */
#include "kyraxregistration/Ipv4.h"

#include <arpa/inet.h>

#include <cstdio>

namespace KyraxRegistration {

std::optional<std::uint32_t> parseIPv4(const std::string& text)
{
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return std::nullopt;
    return ntohl(address.s_addr);
}

std::string formatIPv4(std::uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    return text;
}

std::string dottedQuad(const std::uint8_t* bytes)
{
    return formatIPv4(std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
                      bytes[3]);
}

} // namespace KyraxRegistration
