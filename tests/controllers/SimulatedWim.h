// A wireless network whose connections go to a simulated wireless controller
// served on TCP, in place of the RFCOMM socket.
#pragma once

#include "KyraxNetworkWIM.h"
#include "detail/TcpConnect.h"

#include <chrono>
#include <string>

namespace KyraxTest {

class SimulatedWim : public KyraxLibrary::KyraxNetworkWIM {
public:
    SimulatedWim(std::string address, int port)
        : KyraxNetworkWIM(0, "wireless", "00:11:22:33:44:55", 1), address(std::move(address)), port(port)
    {
    }
    ~SimulatedWim() override { Teardown(); }

protected:
    int OpenStream() override
    {
        return KyraxLibrary::detail::ConnectTcp(address, port, std::chrono::seconds(5));
    }

private:
    std::string address;
    int port;
};

} // namespace KyraxTest
