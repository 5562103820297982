/*
 * Finds modules by sending the discovery query and collecting replies until one wait of
 * discoveryReplyWait passes in silence, identifying each new sender over TCP as it arrives. Rows
 * are keyed by IP, and searchModules shares one list across every non-loopback interface, so a
 * module heard on two interfaces appears once.
 */
#include "kyraxregistration/Discovery.h"

#include "UdpSocket.h"
#include "kyraxregistration/Ipv4.h"
#include "kyraxregistration/LocalInterfaces.h"

#include <algorithm>

namespace KyraxRegistration {

namespace {

constexpr std::uint32_t BroadcastAddress = 0xFFFFFFFF;

} // namespace

bool addModuleRow(std::vector<DiscoveredModule>& rows, DiscoveredModule module)
{
    const bool known =
        std::any_of(rows.begin(), rows.end(), [&](const DiscoveredModule& row) { return row.ip == module.ip; });
    if (!known)
        rows.push_back(std::move(module));
    return !known;
}

void discover(std::uint32_t localAddress, std::uint32_t destination, std::vector<DiscoveredModule>& rows,
              const ProtocolOptions& options)
{
    UdpSocket socket(localAddress, 0, true, false);
    socket.sendTo(configurationQuery(DiscoveryQuery), destination, options.configurationPort);
    // Each datagram restarts the wait, and identifyModule runs before the next receive, so
    // discovery lasts at least one full wait after the last reply.
    while (const auto datagram = socket.receive(options.discoveryReplyWait)) {
        const auto mac = discoveryReplyMac(datagram->bytes);
        if (!mac)
            continue;
        const std::string ip = formatIPv4(datagram->sender);
        // A module that answers twice is identified once.
        if (std::any_of(rows.begin(), rows.end(), [&](const DiscoveredModule& row) { return row.ip == ip; }))
            continue;
        addModuleRow(rows, {ip, *mac, identifyModule(ip, options)});
    }
}

std::vector<DiscoveredModule> searchModules(const ProtocolOptions& options)
{
    std::vector<DiscoveredModule> rows;
    for (const LocalInterface& interface : nonLoopbackInterfaces())
        discover(interface.address, BroadcastAddress, rows, options);
    return rows;
}

std::optional<DiscoveredModule> lookUpModule(std::uint32_t address, const ProtocolOptions& options)
{
    std::vector<DiscoveredModule> rows;
    // Only the first module to answer is returned; any other answering module is dropped.
    discover(0, address, rows, options);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

} // namespace KyraxRegistration
