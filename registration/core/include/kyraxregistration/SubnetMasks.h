// The subnet masks a user can choose for an Ethernet interface module, and
// their form on the wire: the number of host bits.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace KyraxRegistration {

// Index 0 is "0.0.0.0" (no mask); index k from 1 is a prefix of k + 7 bits,
// up to 23 ("255.255.255.252").
const std::array<const char*, 24>& subnetMasks();

// 25 - index, and 0 for index 0 (or an index outside the list).
int hostBitsForSubnetIndex(int index);
// 25 - hostBits; 0 when the module reports no mask or a count no index has.
int subnetIndexForHostBits(int hostBits);
// The index of a dotted mask, if it is one of the list (0.0.0.0 excluded).
std::optional<int> subnetIndexOfMask(const std::string& mask);

} // namespace KyraxRegistration
