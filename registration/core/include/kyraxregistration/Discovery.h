// Finding Ethernet interface modules: the discovery broadcast (or query to one
// address), each module's identity, and its address configuration.
#pragma once

#include "kyraxregistration/ConfigurationDatagrams.h"
#include "kyraxregistration/ProtocolOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace KyraxRegistration {

struct DiscoveredModule {
    std::string ip;
    std::string mac;
    std::string identity;  // 10 characters, "Unavailable", or empty when TCP never connected
};

// Appends the module unless a row already holds its IP; returns whether it did.
bool addModuleRow(std::vector<DiscoveredModule>& rows, DiscoveredModule module);

// Sends the discovery query from `localAddress` (port 0; 0 lets the system
// choose) to `destination` and adds every module that answers, until a wait
// for the next datagram runs out. Throws std::runtime_error when the socket
// cannot be opened.
void discover(std::uint32_t localAddress, std::uint32_t destination, std::vector<DiscoveredModule>& rows,
              const ProtocolOptions& options = {});

// Discovery towards 255.255.255.255 on every non-loopback IPv4 interface.
std::vector<DiscoveredModule> searchModules(const ProtocolOptions& options = {});

// "Connect To IP": discovery towards one address.
std::optional<DiscoveredModule> lookUpModule(std::uint32_t address, const ProtocolOptions& options = {});

// The module's identify command on TCP: the identity, "Unavailable" when it
// does not answer in full, empty when the connection never completes.
std::string identifyModule(const std::string& ip, const ProtocolOptions& options = {});

// The address mode and setup record of one module; mode "Failed" when it
// answers neither.
AddressRecord readAddressConfiguration(const std::string& ip, const ProtocolOptions& options = {});

} // namespace KyraxRegistration
