// The transport of the Ethernet interface module.
#pragma once

#include "detail/SocketControllerTransport.h"

#include <memory>

namespace KyraxLibrary::detail {

// Ethernet interface module: TCP, 2-byte trailer after every answer. The
// second-generation controller ("ETH2") also streams dynamic collections.
class VIVEDTransport : public SocketControllerTransport {
public:
    explicit VIVEDTransport(NetworkConfiguration* config);
    void UpdateCapabilities(NetworkConfiguration* config) override;
    // The stream over this connection. Throws std::runtime_error
    // "Controller is not dynamic capable" for any controller but "ETH2".
    std::unique_ptr<DynamicStreamSource> OpenDynamicStream(NetworkConfiguration* config) override;
};

} // namespace KyraxLibrary::detail
