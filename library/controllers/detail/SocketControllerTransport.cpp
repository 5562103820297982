#include "detail/SocketControllerTransport.h"

#include "NetworkConfiguration.h"
#include "detail/EthernetStreamSource.h"
#include "detail/TcpConnect.h"

#include <iostream>
#include <stdexcept>

namespace KyraxLibrary::detail {

namespace {

constexpr std::size_t EthernetTrailer = 2;
constexpr std::chrono::seconds EthernetConnectLimit{5};

} // namespace

SocketControllerTransport::SocketControllerTransport(std::size_t trailerLength, SocketStream::Opener opener)
    : StreamControllerTransport(trailerLength), stream(std::move(opener))
{
}

bool SocketControllerTransport::Open(NetworkConfiguration*) { return stream.Open(); }

void SocketControllerTransport::Close() { stream.Close(); }

void SocketControllerTransport::ReportSilentController(const char* controllerName) const
{
    std::cerr << "Unable to communicate with " << controllerName << ". Sockets error number: " << LastError()
              << std::endl;
}

VIVEDTransport::VIVEDTransport(NetworkConfiguration* config)
    : SocketControllerTransport(EthernetTrailer, [config] {
          return ConnectTcp(config->IPAddress, config->IPPort, EthernetConnectLimit);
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
    config->AvailableSpeeds = {eNetSpeed::Low, eNetSpeed::High};
    if (streams)
        config->addAvailableSpeed(eNetSpeed::UltraHigh);
}

std::unique_ptr<DynamicStreamSource> VIVEDTransport::OpenDynamicStream(NetworkConfiguration* config)
{
    if (config->ControllerType != "ETH2")
        throw std::runtime_error("Controller is not dynamic capable");
    return std::make_unique<EthernetStreamSource>(Socket());
}

WIMTransport::WIMTransport(SocketStream::Opener opener) : SocketControllerTransport(0, std::move(opener)) {}

void WIMTransport::UpdateCapabilities(NetworkConfiguration* config)
{
    config->Capabilities[CapabilityBufferedExternalSource] = true;
    config->Capabilities[CapabilityReadburst] = true;
    config->Capabilities[CapabilityDynamic] = false;
    config->Capabilities[CapabilityDynamic2] = false;
    config->Capabilities[CapabilityDynamicExternalSource] = false;
    config->AvailableSpeeds = {eNetSpeed::Low, eNetSpeed::High};
}

} // namespace KyraxLibrary::detail
