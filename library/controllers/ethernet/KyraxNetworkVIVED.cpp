/*
 * Builds a network on an Ethernet interface module. Its configuration holds the address and port,
 * and a VIVEDTransport reads them from there when it connects. Connecting, disconnecting and
 * destruction use the base class's transport steps.
 */
#include "KyraxNetworkVIVED.h"

#include "ethernet/VIVEDTransport.h"

namespace KyraxLibrary {

KyraxNetworkVIVED::KyraxNetworkVIVED(int index, std::string networkname, std::string address, int port)
    : KyraxNetwork(index, std::move(networkname))
{
    NetworkConfiguration* config = Configuration();
    config->IPAddress = std::move(address);
    config->IPPort = port;
    config->Description = "VIVED (Unknown)";
    config->NetworkType = eNetworkType::VIVED;
    // The transport keeps a pointer to the configuration that owns it, so later changes to
    // IPAddress or IPPort apply at the next connect.
    config->Transport = std::make_unique<detail::VIVEDTransport>(config);
}

KyraxNetworkVIVED::~KyraxNetworkVIVED() { Teardown(); }

void KyraxNetworkVIVED::Connect() { ConnectTransport(); }

void KyraxNetworkVIVED::Disconnect() { DisconnectTransport(); }

void KyraxNetworkVIVED::ReportControllerSilent() const
{
    // The cast holds because the constructor always installs a VIVEDTransport.
    static_cast<const detail::SocketControllerTransport&>(*Configuration()->Transport)
        .ReportSilentController(Configuration(), "ethim");
}

} // namespace KyraxLibrary
