// A network whose interface controller sits on a serial port.
#pragma once

#include "KyraxNetwork.h"

#include <string>

namespace KyraxLibrary {

class KyraxNetworkRS232 : public KyraxNetwork {
public:
    // port: serial device path; baudRate: line rate (9600, 19200, 38400,
    // 57600, 115200, 230400, 460800; any other opens the port at 115200).
    KyraxNetworkRS232(int index, std::string networkname, std::string comport, int baud);
    ~KyraxNetworkRS232() override;

    void Connect() override;
    void Disconnect() override;
};

// The index of a line rate in the controller's speed command; 0 for a rate
// the controller does not know.
int BaudRateToBaudIndex(int baudRate);

} // namespace KyraxLibrary
