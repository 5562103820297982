/*
 * Converts line rates to the controller's speed-command index. It also builds a serial network
 * whose configuration carries the port name and rate that RS232Transport opens.
 */
#include "KyraxNetworkRS232.h"

#include "serial/RS232Transport.h"

namespace KyraxLibrary {

// 115200 gives 6. Both 9600 and unlisted rates such as 14400 give 0.
int BaudRateToBaudIndex(int baudRate)
{
    switch (baudRate) {
    case 19200: return 2;
    case 28800: return 3;
    case 38400: return 4;
    case 57600: return 5;
    case 115200: return 6;
    case 230400: return 7;
    case 460800: return 8;
    default: return 0;
    }
}

KyraxNetworkRS232::KyraxNetworkRS232(int index, std::string networkname, std::string comport, int baud)
    : KyraxNetwork(index, std::move(networkname))
{
    NetworkConfiguration* config = Configuration();
    config->Description = "RS232IM_Mk2 (Unknown)";
    config->NetworkType = eNetworkType::RS232IM_Mk2;
    config->SerialPortName = std::move(comport);
    config->BaudRate = baud;
    // The transport holds no configuration and receives it at each call.
    config->Transport = std::make_unique<detail::RS232Transport>();
}

KyraxNetworkRS232::~KyraxNetworkRS232() { Teardown(); }

void KyraxNetworkRS232::Connect() { ConnectTransport(); }

void KyraxNetworkRS232::Disconnect() { DisconnectTransport(); }

} // namespace KyraxLibrary
