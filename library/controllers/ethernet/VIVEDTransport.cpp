/*
 * The Ethernet module's transport is a socket transport with a 2-byte trailer. Its connect step
 * calls ConnectTcp with whatever address and port the configuration holds at that moment, allowing
 * 5 seconds. Capabilities, speeds and dynamic streams all depend on whether ControllerType is
 * exactly "ETH2".
 */
#include "ethernet/VIVEDTransport.h"

#include "NetworkConfiguration.h"
#include "ethernet/EthernetStreamSource.h"
#include "ethernet/TcpConnect.h"

#include <stdexcept>

namespace KyraxLibrary::detail {

namespace {

constexpr std::size_t EthernetTrailer = 2;
constexpr std::chrono::seconds EthernetConnectLimit{5};

} // namespace

VIVEDTransport::VIVEDTransport(NetworkConfiguration* config)
    : SocketControllerTransport(EthernetTrailer, [config] {
          return ConnectTcp(config, config->IPAddress, config->IPPort, EthernetConnectLimit);
      })
{
}

void VIVEDTransport::UpdateCapabilities(NetworkConfiguration* config)
{
    const bool streams = config->ControllerType == "ETH2";
    config->Capabilities[CapabilityBufferedExternalSource] = true;
    config->Capabilities[CapabilityReadburst] = true;
    config->Capabilities[CapabilityDynamic] = streams;
    config->Capabilities[CapabilityDynamic2] = streams;
    config->Capabilities[CapabilityDynamicExternalSource] = streams;
    // Assigning the whole list first drops any UltraHigh left over from an earlier ETH2 before
    // this controller's speeds are added.
    config->AvailableSpeeds = {eNetSpeed::Low, eNetSpeed::High};
    if (streams)
        config->addAvailableSpeed(eNetSpeed::UltraHigh);
}

std::unique_ptr<DynamicStreamSource> VIVEDTransport::OpenDynamicStream(NetworkConfiguration* config)
{
    if (config->ControllerType != "ETH2")
        throw std::runtime_error("Controller is not dynamic capable");
    // The stream borrows the transport's socket, so it is only usable while this connection lasts.
    return std::make_unique<EthernetStreamSource>(Socket());
}

} // namespace KyraxLibrary::detail
