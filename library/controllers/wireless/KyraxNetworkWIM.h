// A network whose interface controller is a wireless interface module,
// reached over a Bluetooth RFCOMM stream socket.
#pragma once

#include "KyraxNetwork.h"

#include <string>

namespace KyraxLibrary {

class KyraxNetworkWIM : public KyraxNetwork {
public:
    // address: "XX:XX:XX:XX:XX:XX", most significant byte first;
    // channel: the controller's RFCOMM channel.
    KyraxNetworkWIM(int index, std::string networkname, std::string address, int channel);
    ~KyraxNetworkWIM() override;

    void Connect() override;
    void Disconnect() override;

protected:
    void ReportControllerSilent() const override;

    // Opens a connected stream socket to the controller and returns it, or -1
    // after writing the reason to standard error. The default connects the
    // RFCOMM socket; a test harness can hand over another stream instead.
    virtual int OpenStream();
};

} // namespace KyraxLibrary
