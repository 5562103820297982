// The checks and questions before a static address is applied.
#pragma once

#include "kyraxregistration/ConfigurationDatagrams.h"
#include "kyraxregistration/LocalInterfaces.h"

#include <string>
#include <variant>
#include <vector>

namespace KyraxRegistration {

constexpr const char* InvalidIpMessage = "Invalid IP address.";
constexpr const char* InvalidMaskMessage = "Invalid subnet mask.";
constexpr const char* InvalidGatewayMessage = "Invalid default gateway.";
constexpr const char* NetworkMismatchQuestion =
    "The ip address entered and subnet mask do not match the network address and subnet mask of an inteface of "
    "this system.\n\nIf you continue the ethim may become inaccessible.\n\nAre you sure?";
constexpr const char* StaticAssignmentQuestion =
    "Manually configuring network devices to use static IP assignment may conflict with other devices on the "
    "network if improperly set.\n\nAre you sure you want to use a static configuration?";

// The static choice from the user's texts, or the message that says which
// text is wrong. subnetIndex 0 means no mask was chosen.
std::variant<AddressChoice, std::string> staticChoice(const std::string& ip, int subnetIndex,
                                                      const std::string& gateway);

// Whether some interface has the same mask and the same network address.
bool matchesLocalNetwork(const AddressChoice& choice, const std::vector<LocalInterface>& interfaces);

} // namespace KyraxRegistration
