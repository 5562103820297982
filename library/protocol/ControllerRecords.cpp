/*
 * Fills and reads the controller's identify and get-info records. Raw answer bytes are either
 * copied into fixed-width character fields or packed into a word, and the accessors turn them back
 * into strings. The fields are not terminated, so each text accessor returns the whole field,
 * trailing spaces included.
 */
#include "ControllerRecords.h"

#include <algorithm>

namespace KyraxLibrary {

namespace {

template <std::size_t N>
std::string textOf(const std::array<char, N>& field)
{
    // Takes all N characters, including any padding spaces or zero bytes.
    return std::string(field.begin(), field.end());
}

} // namespace

void ControllerIdentity::setIdentityBytes(const unsigned char* bytes)
{
    // The caller must supply at least 27 bytes, split 10, 12 and 5 in that order.
    std::copy(bytes, bytes + 10, IdentityText.begin());
    std::copy(bytes + 10, bytes + 22, DeviceTypeText.begin());
    std::copy(bytes + 22, bytes + 27, VersionText.begin());
}

std::string ControllerIdentity::Identity() const { return textOf(IdentityText); }
std::string ControllerIdentity::DeviceType() const { return textOf(DeviceTypeText); }
std::string ControllerIdentity::Version() const { return textOf(VersionText); }

void ControllerInfo::setTypeCode(const unsigned char* fourBytes)
{
    // Little-endian packing, so "ETH2" (0x45 0x54 0x48 0x32) becomes 0x32485445.
    TypeCode = std::uint32_t(fourBytes[0]) | std::uint32_t(fourBytes[1]) << 8 |
               std::uint32_t(fourBytes[2]) << 16 | std::uint32_t(fourBytes[3]) << 24;
}

std::string ControllerInfo::TypeText() const
{
    std::string text;
    // Reads from the low byte up and stops at the first zero byte, so a TypeCode of 0 gives an
    // empty string.
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((TypeCode >> shift) & 0xFF);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

std::string ControllerInfo::FirstTextString() const { return textOf(FirstText); }
std::string ControllerInfo::SecondTextString() const { return textOf(SecondText); }

} // namespace KyraxLibrary
