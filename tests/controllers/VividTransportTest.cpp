// The Ethernet network against a scripted controller on a loopback port.
#include "ControllerScripts.h"
#include "KyraxExchange.h"
#include "KyraxNetworkVIVED.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace KyraxLibrary;
using KyraxTest::Bytes;

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
int listenOnLoopback(int& port)
{
    // sin_port stays zero from the value-initialisation, so bind takes an ephemeral port and
    // getsockname reads the chosen one back; any failing step returns -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname needs the buffer size in `length` on entry.
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    // The kernel reports the port in network byte order.
    port = ntohs(address.sin_port);
    return fd;
}

// Handed to the listening ScriptedController, which appends it to every answer it sends.
const Bytes trailer{'\r', '\n'};

struct TypeCase {
    const char* type;
    bool dynamic;
    std::vector<eNetSpeed> speeds;
};

class VividType : public testing::TestWithParam<TypeCase> {};

TEST_P(VividType, DecidesDynamicAndUltraHigh)
{
    const TypeCase& c = GetParam();
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    KyraxTest::ControllerScript script;
    script.type = c.type;
    script.identity = "ETHCTRL007";
    // With a listening descriptor the peer accepts the network's connection itself and serves it
    // on its own thread.
    KyraxTest::ScriptedController peer(listener, script, trailer);

    KyraxNetworkVIVED network(1, "ethernet", "127.0.0.1", port);
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    // All three dynamic capabilities follow the controller type together: ETHI has none of them
    // and ETH2 has all three.
    EXPECT_EQ(network.DynamicCapable(), c.dynamic);
    EXPECT_EQ(network.Dynamic2Capable(), c.dynamic);
    EXPECT_EQ(network.DynamicExternalSourceCapable(), c.dynamic);
    EXPECT_TRUE(network.ReadBurstCapable());
    EXPECT_EQ(network.AvailableSpeeds(), c.speeds);
    std::vector<int> speedCodes;
    for (eNetSpeed s : c.speeds)
        speedCodes.push_back(int(s));
    EXPECT_EQ(peer.Requests(), KyraxTest::BringUpRequests(8, speedCodes));
}

// The name generator uses the type code as the test name, so the cases show up as ETHI and ETH2.
INSTANTIATE_TEST_SUITE_P(
    Types, VividType,
    testing::Values(TypeCase{"ETHI", false, {eNetSpeed::Low, eNetSpeed::High}},
                    TypeCase{"ETH2", true, {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh}}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.type); });

TEST(VividNetwork, DescriptionAndTypeFollowTheController)
{
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    KyraxTest::ControllerScript script;
    script.type = "ETH2";
    script.identity = "ETHCTRL007";
    KyraxTest::ScriptedController peer(listener, script, trailer);
    KyraxNetworkVIVED network(1, "ethernet", "127.0.0.1", port);
    // Before Connect the network knows neither identity nor generation, so the description says
    // Unknown and the type is the first generation.
    EXPECT_EQ(network.Description(), "VIVED (Unknown)");
    EXPECT_EQ(network.NetworkType(), eNetworkType::VIVED);
    network.Connect();
    EXPECT_EQ(network.Description(), "VIVED 2 (ETHCTRL007)");
    EXPECT_EQ(network.NetworkType(), eNetworkType::VIVED2);
}

TEST(VividNetwork, TrailerIsReadAfterEveryAnswer)
{
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    KyraxTest::ControllerScript script;
    // Commands whose first payload byte is '1' get this three-byte answer.
    script.moduleAnswers['1'] = {'1', 0x10, 0x20};
    KyraxTest::ScriptedController peer(listener, script, trailer);
    KyraxNetworkVIVED network(1, "ethernet", "127.0.0.1", port);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    const unsigned char payload[] = {'1', 1};
    ModuleCommand c;
    c.Payload = payload;
    c.PayloadLength = 2;
    c.ReplyLength = 3;
    // Three rounds in a row: if the "\r\n" after one answer stayed unread, it would come in front
    // of the next answer and misalign it.
    for (int i = 0; i < 3; ++i) {
        const ModuleCommandReply reply = ExchangeModuleCommand(network.Configuration(), c, 0);
        EXPECT_EQ(reply.Status, 0u);
        EXPECT_EQ(reply.Data, (Bytes{'1', 0x10, 0x20}));
    }
}

// A host name is rejected by the network's own lookup with this message, before any connection is
// tried.
TEST(VividNetwork, AddressThatIsNotDottedIpv4FailsTheLookup)
{
    KyraxNetworkVIVED network(0, "ethernet", "controller.local");
    testing::internal::CaptureStderr();
    network.Connect();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to connect to VIVED, address lookup failed.\n");
    EXPECT_FALSE(network.IsConnected());
}

TEST(VividNetwork, RefusedConnectionIsNotTakenForAConnection)
{
    int port = 0;
    const int listener = listenOnLoopback(port);
    ASSERT_GE(listener, 0);
    ::close(listener); // nothing listens on the port any more
    KyraxNetworkVIVED network(0, "ethernet", "127.0.0.1", port);
    testing::internal::CaptureStderr();
    network.Connect();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(network.IsConnected());
    // The errno of the failed connect goes into the message, so a refused port must give exactly
    // ECONNREFUSED's number.
    EXPECT_EQ(messages, "Unable to connect to ethim " + std::to_string(ECONNREFUSED) + "\n");
}

} // namespace
