// A network whose interface controller is an Ethernet interface module,
// reached over one TCP connection to port 10001.
#pragma once

#include "KyraxNetwork.h"

#include <string>

namespace KyraxLibrary {

class KyraxNetworkVIVED : public KyraxNetwork {
public:
    // address: the controller's IPv4 address as dotted text. port: the
    // controller's TCP service; other values serve test benches and tunnels.
    KyraxNetworkVIVED(int index, std::string networkname, std::string address, int port = 10001);
    ~KyraxNetworkVIVED() override;

    void Connect() override;
    void Disconnect() override;

protected:
    void ReportControllerSilent() const override;
};

} // namespace KyraxLibrary
