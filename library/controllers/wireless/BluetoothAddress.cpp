#include "wireless/BluetoothAddress.h"

#include <stdexcept>

namespace KyraxLibrary::detail {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::array<std::uint8_t, 6> ParseBluetoothAddress(const std::string& text)
{
    if (text.size() < 17)
        throw std::invalid_argument("Bluetooth address \"" + text + "\" is shorter than XX:XX:XX:XX:XX:XX");
    std::array<std::uint8_t, 6> bytes{};
    for (int group = 0; group < 6; ++group) {
        // Both characters must be digits: reading only a leading one (or a
        // sign) would turn "1:" or "-1" into a different device's address.
        const int high = hexDigit(text[std::size_t(group * 3)]);
        const int low = hexDigit(text[std::size_t(group * 3 + 1)]);
        if (high < 0 || low < 0)
            throw std::invalid_argument("Bluetooth address \"" + text + "\": group " + std::to_string(group + 1) +
                                        " is not two hexadecimal digits");
        bytes[std::size_t(5 - group)] = std::uint8_t(high << 4 | low);
    }
    return bytes;
}

} // namespace KyraxLibrary::detail
