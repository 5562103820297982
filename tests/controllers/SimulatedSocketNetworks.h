// Networks on the socket transports (Ethernet, and the wireless transport
// over a TCP connection standing in for the RFCOMM socket) against the
// in-process simulator, as a table of cases for tests that hold for every
// socket transport.
#pragma once

#include "KyraxNetworkVIVED.h"
#include "KyraxNetworkWIM.h"
#include "ethernet/TcpConnect.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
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
        return KyraxLibrary::detail::ConnectTcp(nullptr, address, port, std::chrono::seconds(5));
    }

private:
    std::string address;
    int port;
};

struct SocketTransportCase {
    const char* name;
    kyraxsim::ControllerKind kind;
    const char* typeCode;
};

inline void PrintTo(const SocketTransportCase& c, std::ostream* out) { *out << c.name; }

inline std::string SocketTransportName(const testing::TestParamInfo<SocketTransportCase>& info)
{
    return info.param.name;
}

inline const SocketTransportCase EthernetFirstGeneration{"ETHI", kyraxsim::ControllerKind::Ethernet, "ETHI"};
inline const SocketTransportCase EthernetSecondGeneration{"ETH2", kyraxsim::ControllerKind::Ethernet, "ETH2"};
inline const SocketTransportCase Wireless{"WIM", kyraxsim::ControllerKind::Wireless, "WIM2"};

// Makes `spec` a controller of the case's kind.
inline kyraxsim::ControllerSpec asTransport(kyraxsim::ControllerSpec spec, const SocketTransportCase& c)
{
    spec.kind = c.kind;
    spec.typeCode = c.typeCode;
    return spec;
}

// The host network for the case, not yet connected.
inline std::unique_ptr<KyraxLibrary::KyraxNetwork> socketNetworkOn(const SocketTransportCase& c,
                                                                   const kyraxsim::ControllerHandle& controller)
{
    if (c.kind == kyraxsim::ControllerKind::Wireless)
        return std::make_unique<SimulatedWim>(controller.ipAddress(), controller.tcpPort());
    return std::make_unique<KyraxLibrary::KyraxNetworkVIVED>(0, "ethernet", controller.ipAddress(),
                                                            controller.tcpPort());
}

} // namespace KyraxTest
