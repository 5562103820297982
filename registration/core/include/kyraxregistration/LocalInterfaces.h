// The IPv4 interfaces of this machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KyraxRegistration {

struct LocalInterface {
    std::string name;
    std::uint32_t address = 0;  // host byte order
    std::uint32_t netmask = 0;
    bool loopback = false;
};

std::vector<LocalInterface> localInterfaces();
std::vector<LocalInterface> nonLoopbackInterfaces();

} // namespace KyraxRegistration
