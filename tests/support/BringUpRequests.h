// The controller requests a clean network bring-up sends, as the transport
// tests and the simulator tests both expect them.
#pragma once

#include <vector>

namespace KyraxTest {

// Get-info, identify, then a speed change and a module reset per available
// speed, and the switch back to Low.
inline std::vector<std::vector<unsigned char>> BringUpRequests(unsigned char baudIndex,
                                                               const std::vector<int>& speeds)
{
    std::vector<std::vector<unsigned char>> requests{{'B', 0, 0}, {'I', 0, 0}};
    for (const int speed : speeds) {
        requests.push_back({0x0A, baudIndex, (unsigned char)speed});
        requests.push_back({0x00, 2, 'R', 0});
    }
    requests.push_back({0x0A, baudIndex, 0});
    return requests;
}

} // namespace KyraxTest
