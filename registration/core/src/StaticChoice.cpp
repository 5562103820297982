/*
 * Turns the fields of a static-address form into an AddressChoice or an error message, and tells
 * whether such a choice lies on a network that a local interface already uses.
 */
#include "kyraxregistration/StaticChoice.h"

#include "kyraxregistration/Ipv4.h"
#include "kyraxregistration/SubnetMasks.h"

namespace KyraxRegistration {

std::variant<AddressChoice, std::string> staticChoice(const std::string& ip, int subnetIndex,
                                                      const std::string& gateway)
{
    const auto address = parseIPv4(ip);
    if (!address)
        return std::string(InvalidIpMessage);
    // Fields are checked in the order ip, mask, gateway, and the first failure's message is
    // returned; subnet index 0 means no mask and is refused here.
    if (hostBitsForSubnetIndex(subnetIndex) == 0)
        return std::string(InvalidMaskMessage);
    const auto gatewayAddress = parseIPv4(gateway);
    if (!gatewayAddress)
        return std::string(InvalidGatewayMessage);
    return AddressChoice{false, *address, subnetIndex, *gatewayAddress};
}

bool matchesLocalNetwork(const AddressChoice& choice, const std::vector<LocalInterface>& interfaces)
{
    const auto mask = parseIPv4(subnetMasks()[static_cast<std::size_t>(choice.subnetIndex)]);
    for (const LocalInterface& interface : interfaces)
        if (mask && interface.netmask == *mask && (interface.address & *mask) == (choice.ip & *mask))
            return true;
    return false;
}

} // namespace KyraxRegistration
