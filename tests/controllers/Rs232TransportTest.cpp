// The serial network over a pseudo-terminal with a scripted controller on the
// master side.
#include "ControllerScripts.h"
#include "KyraxExchange.h"
#include "KyraxNetworkRS232.h"
#include "serial/SerialPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

using namespace KyraxLibrary;
using KyraxTest::Bytes;

namespace {

// Opens a pseudo-terminal pair and puts the slave side, whose device path the network opens, into
// raw mode; when openpty fails, path stays empty and every test using it stops at its ASSERT on
// the path.
struct Pty {
    Pty()
    {
        char name[256];
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            // Raw mode turns off echo and line editing, so binary frames holding bytes such as
            // 0x00 or '\r' pass through the pty unchanged in both directions.
            termios raw{};
            ::tcgetattr(slave, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(slave, TCSANOW, &raw);
        }
    }
    // The slave stays open so the master never sees a hang-up before the
    // network opens the port.
    ~Pty()
    {
        // The slave is still -1 when openpty failed, so nothing is closed then.
        if (slave >= 0)
            ::close(slave);
    }
    // The ScriptedController built on it closes this descriptor in its own destructor, so Pty must
    // not close it as well.
    int master = -1; // handed to the scripted controller, which closes it
    int slave = -1;
    std::string path;
};

// The rates 19200 to 460800 map to the consecutive indices 2 to 8; 9600 and a rate missing from
// the table, such as 12345, both give index 0.
TEST(Rs232Network, BaudIndexTable)
{
    const std::pair<int, int> cases[] = {{19200, 2}, {28800, 3}, {38400, 4}, {57600, 5}, {115200, 6},
                                         {230400, 7}, {460800, 8}, {9600, 0}, {12345, 0}};
    for (const auto& [rate, index] : cases)
        EXPECT_EQ(BaudRateToBaudIndex(rate), index) << rate;
}

// Rates that have a termios constant keep it; 28800 has none and falls back to B115200, which is
// why the version test below can ask for 28800 and still open the port.
TEST(Rs232Network, LineRatesFallBackTo115200)
{
    EXPECT_EQ(detail::SerialSpeedFor(460800), unsigned(B460800));
    EXPECT_EQ(detail::SerialSpeedFor(9600), unsigned(B9600));
    EXPECT_EQ(detail::SerialSpeedFor(28800), unsigned(B115200));
}

// One controller version with the read-burst flag and the speed list the network is expected to
// derive from it.
struct VersionCase {
    unsigned version;
    bool readburst;
    std::vector<eNetSpeed> speeds;
};

class Rs232Version : public testing::TestWithParam<VersionCase> {};

TEST_P(Rs232Version, DecidesReadburstAndHighSpeed)
{
    const VersionCase& c = GetParam();
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    KyraxTest::ControllerScript script;
    script.type = "232I";
    script.version = c.version;
    script.firstText = "L31";
    script.identity = "RS232CTRL1";
    KyraxTest::ScriptedController peer(pty.master, script);

    // 28800 is no line rate of the port (it opens at 115200) but has its own
    // baud index in the speed command.
    KyraxNetworkRS232 network(3, "serial", pty.path, 28800);
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.Description(), "RS232IM (RS232CTRL1)");
    EXPECT_EQ(network.NetworkType(), eNetworkType::RS232IM_Mk2);
    // The limit of 31 is expected alongside the first text "L31" given to the script above.
    EXPECT_EQ(network.MaximumAllowableNumberOfModules(), 31);
    EXPECT_EQ(network.ReadBurstCapable(), c.readburst);
    EXPECT_TRUE(network.BufferedExternalSourceCapable());
    EXPECT_FALSE(network.DynamicCapable());
    EXPECT_EQ(network.AvailableSpeeds(), c.speeds);
    std::vector<int> speedCodes;
    for (eNetSpeed s : c.speeds)
        speedCodes.push_back(int(s));
    // The peer's recorded requests must equal, frame for frame and in order, the bring-up sequence
    // built for exactly the speeds the network offers, so offering an extra speed or dropping one
    // fails here.
    EXPECT_EQ(peer.Requests(), KyraxTest::BringUpRequests(3, speedCodes));
    // A serial network has no dynamic stream, so asking its configuration to open one throws
    // instead of returning a stream.
    EXPECT_THROW(network.Configuration()->OpenDynamicStreamFn(), std::runtime_error);
}

// Version 150 gives Low only and no read burst, while 151 gives both speeds and read burst, so the
// two cases pin the threshold between those two versions.
INSTANTIATE_TEST_SUITE_P(Versions, Rs232Version,
                         testing::Values(VersionCase{150, false, {eNetSpeed::Low}},
                                         VersionCase{151, true, {eNetSpeed::Low, eNetSpeed::High}}));

TEST(Rs232Network, MissingPortIsReportedAndLeavesTheNetworkUnconnected)
{
    KyraxNetworkRS232 network(0, "serial", "/dev/kyrax-no-such-port", 115200);
    testing::internal::CaptureStderr();
    network.Connect();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open /dev/kyrax-no-such-port\n");
    EXPECT_FALSE(network.IsConnected());
}

TEST(Rs232Network, SilentControllerFailsBringUp)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // An empty answer makes the peer send nothing at all, so the host's first controller query
    // times out.
    KyraxTest::ScriptedController peer(pty.master, [](const Bytes&) { return Bytes{}; });
    KyraxNetworkRS232 network(0, "serial", pty.path, 115200);
    testing::internal::CaptureStderr();
    network.Connect();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Controller GetInfo Failed\n");
    EXPECT_FALSE(network.IsConnected());
}

TEST(Rs232Network, ConnectingAgainReopensThePort)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    KyraxTest::ControllerScript script;
    script.type = "232I";
    KyraxTest::ScriptedController peer(pty.master, script);
    KyraxNetworkRS232 network(0, "serial", pty.path, 115200);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    // Each connect brings the controller up again after the disconnect's reset.
    const std::vector<Bytes> requests = peer.Requests();
    // Exactly two {'B', 0, 0} frames show one bring-up per Connect: not one, which would mean the
    // second call did nothing, and not more.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), Bytes{'B', 0, 0}), 2);
}

// A controller that sends more than an answer: what follows the answer must
// not be taken for the next one, though it looks like a whole reply.
TEST(Rs232Network, BytesAfterAnAnswerNeverReachTheNextOne)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    KyraxTest::ControllerScript script;
    script.type = "232I";
    int readings = 0;
    KyraxTest::ScriptedController peer(pty.master, [&script, &readings](const Bytes& request) {
        // Requests framed with 0x02 whose command byte at index 3 is 'L' get the doubled answer;
        // every other request, the bring-up included, goes to the normal script.
        if (request.size() < 4 || request[0] != 0x02 || request[3] != 'L')
            return script(request);
        // Counts the readings 1, 2, ... so each answer carries a distinct mark and a reply left
        // over from an earlier reading can be told apart.
        const unsigned char mark = (unsigned char)(++readings);
        Bytes answer{0, 5, 'L', mark, mark, mark, mark};
        // This tail has the same shape as a real answer but is marked 9; if the host kept it
        // buffered, the second reading would return 9s instead of mark 2.
        const Bytes extra{0, 5, 'L', 9, 9, 9, 9};
        answer.insert(answer.end(), extra.begin(), extra.end());
        return answer;
    });
    KyraxNetworkRS232 network(0, "serial", pty.path, 115200);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    const unsigned char payload[] = {'L', 1};
    ModuleCommand command;
    command.Payload = payload;
    command.PayloadLength = sizeof payload;
    command.ReplyLength = 5;
    // The second pass is the real check: it passes only when the first pass's trailing 9s were
    // thrown away before the next answer was read.
    for (unsigned char mark = 1; mark <= 2; ++mark) {
        const ModuleCommandReply reply = ExchangeModuleCommand(network.Configuration(), command, 0);
        ASSERT_EQ(reply.Status, 0u);
        EXPECT_EQ(reply.Data, (Bytes{'L', mark, mark, mark, mark}));
    }
}

} // namespace
