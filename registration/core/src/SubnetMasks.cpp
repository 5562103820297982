/*
 * Keeps the list of selectable subnet masks and converts between a list index, a mask string and a
 * count of host bits.
 */
#include "kyraxregistration/SubnetMasks.h"

namespace KyraxRegistration {

const std::array<const char*, 24>& subnetMasks()
{
    // Index 0 stands for no mask; each index i from 1 is the prefix length i + 7, running from /8
    // to /30.
    static const std::array<const char*, 24> masks = {
        "0.0.0.0",         "255.0.0.0",       "255.128.0.0",     "255.192.0.0",     "255.224.0.0",
        "255.240.0.0",     "255.248.0.0",     "255.252.0.0",     "255.254.0.0",     "255.255.0.0",
        "255.255.128.0",   "255.255.192.0",   "255.255.224.0",   "255.255.240.0",   "255.255.248.0",
        "255.255.252.0",   "255.255.254.0",   "255.255.255.0",   "255.255.255.128", "255.255.255.192",
        "255.255.255.224", "255.255.255.240", "255.255.255.248", "255.255.255.252"};
    return masks;
}

int hostBitsForSubnetIndex(int index)
{
    if (index < 1 || index >= static_cast<int>(subnetMasks().size()))
        return 0;
    return 25 - index;
}

int subnetIndexForHostBits(int hostBits)
{
    // The inverse of hostBitsForSubnetIndex: 8 host bits give index 17, while 1 gives 24 and 30
    // gives -5, both outside the list.
    const int index = 25 - hostBits;
    // A count that no listed mask has (a module reporting 1 or 30 host bits)
    // shows as no mask rather than as a wrong one.
    if (hostBits == 0 || index < 1 || index >= static_cast<int>(subnetMasks().size()))
        return 0;
    return index;
}

std::optional<int> subnetIndexOfMask(const std::string& mask)
{
    for (std::size_t i = 1; i < subnetMasks().size(); ++i)
        if (mask == subnetMasks()[i])
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace KyraxRegistration
