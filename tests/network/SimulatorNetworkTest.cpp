// The serial and Ethernet networks end to end against the bus simulator:
// over a pseudo-terminal and over loopback TCP.
#include "BringUpRequests.h"

#include "KyraxExchange.h"
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"
#include "KyraxNetworkWIM.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

namespace {

// A DP module with the given identity and bus address; every other field keeps the ModuleSpec
// default.
kyraxsim::ModuleSpec probe(const std::string& identity, int address)
{
    kyraxsim::ModuleSpec m;
    m.kind = kyraxsim::ModuleKind::DP;
    m.identity = identity;
    m.address = address;
    return m;
}

// Port 0 here; the tests read the real port back through tcpPort(). The type code and module limit
// text vary per case, and there is always one probe at address 1.
kyraxsim::ControllerSpec ethernet(const std::string& type, const std::string& limit)
{
    kyraxsim::ControllerSpec c;
    c.name = "eth";
    c.kind = kyraxsim::ControllerKind::Ethernet;
    c.address = "127.0.0.5";
    c.port = 0;
    c.identity = "ETHSIM0001";
    c.typeCode = type;
    c.moduleLimitText = limit;
    c.modules = {probe("DPSIM00001", 1)};
    return c;
}

// The version word decides the serial network's abilities in the SimulatedSerial rows, even though
// the controller offers both Low and High.
kyraxsim::ControllerSpec serial(int version)
{
    kyraxsim::ControllerSpec c;
    c.name = "serial";
    c.kind = kyraxsim::ControllerKind::RS232;
    c.identity = "RS232SIM01";
    c.typeCode = "232I";
    c.versionWord = version;
    c.speeds = {kyraxsim::Speed::Low, kyraxsim::Speed::High};
    c.modules = {probe("DPSIM00001", 1)};
    return c;
}

// Keeps only what the controller received, in arrival order, dropping its answers, so tests
// compare exactly the requests the network sent.
std::vector<Bytes> requestsIn(const kyraxsim::ControllerHandle& controller)
{
    std::vector<Bytes> requests;
    for (const kyraxsim::TraceEntry& entry : controller.trace())
        if (entry.direction == kyraxsim::TraceEntry::Direction::Received)
            requests.emplace_back(entry.bytes.begin(), entry.bytes.end());
    return requests;
}

// The module identify command: 30 answer bytes, the identity in bytes 1-10.
ModuleCommandReply identifyModule(KyraxNetwork& network, unsigned char address)
{
    const unsigned char payload[] = {'I', address};
    ModuleCommand c;
    c.Payload = payload;
    c.PayloadLength = 2;
    c.ReplyLength = 30;
    return ExchangeModuleCommand(network.Configuration(), c, 'I');
}

// Replies shorter than 11 bytes, such as failed exchanges with Length 0, give an empty string
// instead of reading past the data.
std::string identityIn(const ModuleCommandReply& reply)
{
    return reply.Length >= 11 ? std::string(reply.Data.begin() + 1, reply.Data.begin() + 11) : std::string();
}

struct EthernetCase {
    const char* type;
    const char* limitText;
    const char* description;
    int maxModules;
    bool dynamic;
    std::vector<int> speeds;
};

class SimulatedEthernet : public testing::TestWithParam<EthernetCase> {};

// ETHI with no limit text gets 200 modules, no dynamic ability and Low/High. ETH2 with L31 gets 31
// modules, dynamic ability and UltraHigh as well. Read-burst is expected for both.
TEST_P(SimulatedEthernet, ConnectsAndTakesTheControllersAbilities)
{
    const EthernetCase& c = GetParam();
    kyraxsim::Simulator sim(kyraxsim::Bench{{ethernet(c.type, c.limitText)}});
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("eth");

    KyraxNetworkVIVED network(0, "line", controller.ipAddress(), controller.tcpPort());
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.Description(), c.description);
    EXPECT_EQ(network.ControllerID(), "ETHSIM0001");
    EXPECT_EQ(network.MaximumAllowableNumberOfModules(), c.maxModules);
    EXPECT_EQ(network.DynamicCapable(), c.dynamic);
    EXPECT_TRUE(network.ReadBurstCapable());
    std::vector<int> speeds;
    for (eNetSpeed s : network.AvailableSpeeds())
        speeds.push_back(int(s));
    EXPECT_EQ(speeds, c.speeds);
    // Every speed gets its reset, and the controller ends at Low.
    EXPECT_EQ(requestsIn(controller), KyraxTest::BringUpRequests(8, c.speeds));
    // The bring-up's reset took the probe's address; give it back as a
    // hot-swapped module keeps one.
    controller.module(0).setAddress(1);
    // An identify at address 1 returning the probe's identity shows that module commands pass
    // through the connection left by bring-up.
    EXPECT_EQ(identityIn(identifyModule(network, 1)), "DPSIM00001");
}

INSTANTIATE_TEST_SUITE_P(
    Types, SimulatedEthernet,
    testing::Values(EthernetCase{"ETHI", "", "VIVED (ETHSIM0001)", 200, false, {0, 5}},
                    EthernetCase{"ETH2", "L31", "VIVED 2 (ETHSIM0001)", 31, true, {0, 5, 6}}),
    [](const testing::TestParamInfo<EthernetCase>& info) { return std::string(info.param.type); });

struct SerialCase {
    int version;
    bool readburst;
    std::vector<int> speeds;
};

class SimulatedSerial : public testing::TestWithParam<SerialCase> {};

// Version 150 gives no read-burst and only Low, even though the simulator offers High; 151 gives
// read-burst and both speeds. The description comes from type code 232I.
TEST_P(SimulatedSerial, ConnectsOverThePseudoTerminal)
{
    const SerialCase& c = GetParam();
    kyraxsim::Simulator sim(kyraxsim::Bench{{serial(c.version)}});
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("serial");

    KyraxNetworkRS232 network(0, "line", controller.ptySlavePath(), 115200);
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.Description(), "RS232IM (RS232SIM01)");
    EXPECT_EQ(network.ReadBurstCapable(), c.readburst);
    EXPECT_FALSE(network.DynamicCapable());
    std::vector<int> speeds;
    for (eNetSpeed s : network.AvailableSpeeds())
        speeds.push_back(int(s));
    EXPECT_EQ(speeds, c.speeds);
    EXPECT_EQ(requestsIn(controller), KyraxTest::BringUpRequests(6, c.speeds));
    controller.module(0).setAddress(1);
    EXPECT_EQ(identityIn(identifyModule(network, 1)), "DPSIM00001");
}

INSTANTIATE_TEST_SUITE_P(Versions, SimulatedSerial,
                         testing::Values(SerialCase{150, false, {0}}, SerialCase{151, true, {0, 5}}));

struct EthernetFixture : testing::Test {
    // The comma expression starts the simulator before the handle is taken from it. This relies on
    // sim being declared before controller. The network is built with no address and port 0, and
    // both are filled in from the handle.
    EthernetFixture() : sim(kyraxsim::Bench{{ethernet("ETH2", "")}}), controller((sim.start(), sim.controller("eth")))
    {
        network.Configuration()->IPAddress = controller.ipAddress();
        network.Configuration()->IPPort = controller.tcpPort();
    }
    kyraxsim::Simulator sim;
    kyraxsim::ControllerHandle controller;
    KyraxNetworkVIVED network{0, "line", "", 0};

    // Gives the probe back address 1 after the bring-up reset, so module commands can reach it.
    void connectWithAddressedProbe()
    {
        network.Connect();
        ASSERT_TRUE(network.IsConnected());
        controller.module(0).setAddress(1);
    }
};

// The expected requests are a broadcast W frame and then the controller's speed switch; afterwards
// the simulated bus must run at UltraHigh.
TEST_F(EthernetFixture, SpeedChangeBroadcastsTheControlThenSwitchesTheController)
{
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    controller.clearTrace();
    network.setNetSpeed(eNetSpeed::UltraHigh);
    EXPECT_EQ(requestsIn(controller), (std::vector<Bytes>{{0x00, 3, 'W', 0, 10}, {0x0A, 8, 6}}));
    EXPECT_EQ(controller.busSpeed(), kyraxsim::Speed::UltraHigh);
}

// A wireless network whose stream is the simulator's Unix socket in place of
// the RFCOMM connection.
class WimOverUnixSocket : public KyraxNetworkWIM {
public:
    explicit WimOverUnixSocket(std::string path)
        : KyraxNetworkWIM(2, "wireless", "00:11:22:33:44:55", 5), path(std::move(path))
    {
    }
    ~WimOverUnixSocket() override { Teardown(); }

protected:
    // Connects an AF_UNIX stream socket to path. The path is cut to leave the last sun_path byte,
    // which stays zero from the value-initialised address. A socket that fails to connect is
    // closed, and -1 is returned.
    int OpenStream() override
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

private:
    std::string path;
};

// Type code WIM2 gives network type WIMV2 and a description made of the type code itself plus the
// ID. Only Low and High are offered, and no dynamic ability. The probe starts at address 0 and is
// addressed only after bring-up.
TEST(SimulatedWireless, ConnectsWithoutTrailerAndNeverOffersUltraHigh)
{
    kyraxsim::ControllerSpec spec;
    spec.name = "wim";
    spec.kind = kyraxsim::ControllerKind::Wireless;
    spec.unixSocket = "";
    spec.identity = "WIMSIM0001";
    spec.typeCode = "WIM2";
    spec.versionWord = 900;
    spec.modules = {probe("DPSIM00001", 0)};
    kyraxsim::Simulator sim(kyraxsim::Bench{{spec}});
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("wim");

    WimOverUnixSocket network(controller.unixSocketPath());
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.Description(), "WIM2 (WIMSIM0001)");
    EXPECT_EQ(network.NetworkType(), eNetworkType::WIMV2);
    EXPECT_FALSE(network.DynamicCapable());
    EXPECT_EQ(network.AvailableSpeeds(), (std::vector<eNetSpeed>{eNetSpeed::Low, eNetSpeed::High}));
    EXPECT_EQ(requestsIn(controller), KyraxTest::BringUpRequests(8, {0, 5}));
    controller.module(0).setAddress(1);
    EXPECT_EQ(identityIn(identifyModule(network, 1)), "DPSIM00001");
}

// With two added modules, a change to High first sends a V command to each module by its address
// (1, then 2). The W broadcast and the controller switch follow. The simulator then confirms that
// a module's own speed changed as well.
TEST(SimulatedSpeedChange, EveryModuleIsToldBeforeTheBusSwitches)
{
    kyraxsim::ControllerSpec spec = ethernet("ETH2", "");
    spec.modules = {probe("DPSIM00001", 0), probe("DPSIM00002", 0)};
    kyraxsim::Simulator sim(kyraxsim::Bench{{spec}});
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller("eth");
    KyraxNetworkVIVED network(0, "line", controller.ipAddress(), controller.tcpPort());
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    network.AddModule("DPSIM00001", "first");
    network.AddModule("DPSIM00002", "second");
    ASSERT_EQ(network.ModuleCount(), 2);
    ASSERT_TRUE(network.SpeedAvailable(eNetSpeed::High));

    controller.clearTrace();
    network.setNetSpeed(eNetSpeed::High);

    const std::vector<Bytes> expected{{0x02, 2, 6, 'V', 1, 41, 0, 0, 0},
                                      {0x02, 2, 6, 'V', 2, 41, 0, 0, 0},
                                      {0x00, 3, 'W', 0, 10},
                                      {0x0A, 8, 5}};
    EXPECT_EQ(requestsIn(controller), expected);
    EXPECT_EQ(controller.busSpeed(), kyraxsim::Speed::High);
    EXPECT_EQ(controller.module(0).state().speed, kyraxsim::Speed::High);
}

// When the first answer is dropped, getinfo fails. Both the GetInfo message and the socket error
// line reach stderr, and the network stays unconnected.
TEST_F(EthernetFixture, SilentControllerFailsTheBringUp)
{
    controller.faults().dropNextAnswers(1);
    testing::internal::CaptureStderr();
    network.Connect();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(network.IsConnected());
    EXPECT_NE(messages.find("Controller GetInfo Failed"), std::string::npos);
    EXPECT_NE(messages.find("Unable to communicate with ethim. Sockets error number: "), std::string::npos);
}

// An unanswered command gives Status 255 and Length 0, and the next command still gets its answer.
TEST_F(EthernetFixture, UnansweredCommandIsATimeoutAndTheNextOneWorks)
{
    connectWithAddressedProbe();
    controller.faults().dropNextAnswers(1);
    const ModuleCommandReply lost = identifyModule(network, 1);
    EXPECT_EQ(lost.Status, 255u);
    EXPECT_EQ(lost.Length, 0u);
    EXPECT_EQ(identityIn(identifyModule(network, 1)), "DPSIM00001");
}

// Closing the connection in the middle of an answer fails that command with 255; the following
// command succeeds with the full identity.
TEST_F(EthernetFixture, ConnectionClosedMidAnswerIsReopened)
{
    connectWithAddressedProbe();
    controller.faults().closeMidExchange();
    EXPECT_EQ(identifyModule(network, 1).Status, 255u);
    const ModuleCommandReply again = identifyModule(network, 1);
    EXPECT_EQ(again.Status, 0u);
    EXPECT_EQ(identityIn(again), "DPSIM00001");
    EXPECT_EQ(controller.connectionCount(), 1);
}

// A wrong echo fails that command with 255, and the next command works again.
TEST_F(EthernetFixture, WrongEchoIsRejected)
{
    connectWithAddressedProbe();
    controller.faults().wrongEchoNext();
    EXPECT_EQ(identifyModule(network, 1).Status, 255u);
    EXPECT_EQ(identityIn(identifyModule(network, 1)), "DPSIM00001");
}

// A nonzero controller status is returned unchanged in the reply's Status.
TEST_F(EthernetFixture, ControllerStatusIsPassedOn)
{
    connectWithAddressedProbe();
    controller.faults().controllerStatusNext(0x09);
    EXPECT_EQ(identifyModule(network, 1).Status, 0x09u);
}

} // namespace
