// The transport of the wireless interface module.
#pragma once

#include "detail/SocketControllerTransport.h"

namespace KyraxLibrary::detail {

// Wireless interface module: no trailer.
class WIMTransport : public SocketControllerTransport {
public:
    explicit WIMTransport(SocketStream::Opener opener);
    void UpdateCapabilities(NetworkConfiguration* config) override;
};

} // namespace KyraxLibrary::detail
