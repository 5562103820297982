/*
 * Sets up the wireless module's transport over the socket base, passing 0 and the opener.
 * UpdateCapabilities enables buffered external source and read burst, disables the three dynamic
 * capabilities, and offers Low and High speeds.
 */
#include "wireless/WIMTransport.h"

#include "NetworkConfiguration.h"

namespace KyraxLibrary::detail {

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
