// The simulator's wire behaviour, seen from a host written with plain sockets
// and termios: controller commands, module commands, bus speed, readburst.
#include "TestBench.h"
#include "kyraxsim/Wire.h"

#include <thread>

using namespace simtest;
using rawclient::cat;
using rawclient::Connection;
using rawclient::text;

namespace {

// eth_ is made only after sim_.start() in SetUp, so it is held through a pointer rather than built
// along with the fixture.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_.start();
        eth_ = std::make_unique<kyraxsim::ControllerHandle>(sim_.controller("eth"));
    }

    Connection connectEth() { return Connection::tcp("127.0.0.1", eth_->tcpPort()); }

    // Addresses a module of the eth controller (found by its ping slot first, as a host does).
    void address(Connection& c, const std::string& id, int slot, int addr)
    {
        // The ping goes to the given slot with address 0 and expects 13 bytes. An ASSERT failing
        // in this helper only returns from the helper, while the calling test goes on.
        const Reply ping = ask(c, 13, {':', 0, static_cast<std::uint8_t>(slot)}, 2);
        ASSERT_TRUE(ping.complete);
        ASSERT_EQ(ping.data.size(), 13u) << id;
        const Reply s = ask(c, 2, setAddress(id, addr), 2);
        // The set-address answer is 'S' followed by the new address.
        ASSERT_EQ(s.data, (Bytes{'S', static_cast<std::uint8_t>(addr)}));
    }

    kyraxsim::Simulator sim_{testBench()};
    std::unique_ptr<kyraxsim::ControllerHandle> eth_;
};

// The answer is 'I', the id padded to 10, the device type to 12 and the version to 5, then the
// stroke as a little-endian 16-bit word. That makes 1 + 10 + 12 + 5 + 2 = 30 bytes.
Bytes identifyAnswer(const std::string& id, const std::string& deviceType, const std::string& version, int stroke)
{
    Bytes b{'I'};
    for (const auto& [t, w] : {std::pair{id, 10u}, {deviceType, 12u}, {version, 5u}}) {
        b = cat(b, text(kyraxsim::fixedWidth(t, w)));
    }
    b.push_back(static_cast<std::uint8_t>(stroke & 0xFF));
    b.push_back(static_cast<std::uint8_t>(stroke >> 8));
    return b;
}

}  // namespace

TEST_F(ProtocolTest, ControllerCommandsAnswerInTheirLayoutsOnEveryTransport)
{
    struct Case {
        const char* controller;
        std::size_t trailer;
    };
    for (const Case& tc : {Case{"eth", 2}, Case{"wim", 0}, Case{"ser", 0}}) {
        SCOPED_TRACE(tc.controller);
        auto ctl = sim_.controller(tc.controller);
        // The transport follows the controller kind: TCP for ethernet, a unix socket for wireless,
        // and the pseudo-terminal for the serial controller.
        Connection c = ctl.kind() == kyraxsim::ControllerKind::Ethernet ? Connection::tcp("127.0.0.1", ctl.tcpPort())
                       : ctl.kind() == kyraxsim::ControllerKind::Wireless
                           ? Connection::unixSocket(ctl.unixSocketPath())
                           : Connection::serial(ctl.ptySlavePath());
        ASSERT_TRUE(c.ok()) << std::strerror(c.error());
        // Only eth ends its answers with CR LF. wim and ser send no trailer.
        const Bytes trailer = tc.trailer ? Bytes{'\r', '\n'} : Bytes{};

        // identify: status, length 30, then the answer a module gives to identify
        Bytes identify = cat({0x00, 30}, identifyAnswer(std::string("CTL") + tc.controller, "VIVED", "V2.10", 0));
        identify = cat(identify, trailer);
        // The 2-byte header plus the 30-byte answer gives 32 bytes, plus the trailer.
        ASSERT_EQ(identify.size(), 32 + tc.trailer);
        EXPECT_EQ(c.exchange({'I', 0, 0}, identify.size()), identify);

        // get-info: type code at 3-6, version word at 7-8, texts at 11-26 and 27-42
        const std::string type = ctl.kind() == kyraxsim::ControllerKind::RS232      ? "232I"
                                 : ctl.kind() == kyraxsim::ControllerKind::Wireless ? "WIM2"
                                                                                    : "ETH2";
        // 'B', the 4-character type, the four bytes 210, 0, 0, 0 and two 16-character texts make
        // 41 bytes. The 2-byte header brings this to 43.
        Bytes info = cat({0x00, 41, 'B'}, text(type));
        info = cat(info, {210, 0, 0, 0});
        info = cat(info, text(kyraxsim::fixedWidth("L31", 16) + kyraxsim::fixedWidth("Test IM", 16)));
        info = cat(info, trailer);
        ASSERT_EQ(info.size(), 43 + tc.trailer);
        EXPECT_EQ(c.exchange({'B', 0, 0}, info.size()), info);

        EXPECT_EQ(c.exchange({0x10}, 2 + tc.trailer), cat({0, 0}, trailer));             // idle
        EXPECT_EQ(c.exchange({0x0A, 0x08, 5}, 2 + tc.trailer), cat({0, 0}, trailer));    // speed High
        EXPECT_EQ(ctl.busSpeed(), kyraxsim::Speed::High);
        // A rejected speed setting leaves the speed at High, as the check below confirms.
        EXPECT_EQ(c.exchange({0x0A, 0x08, 9}, 2 + tc.trailer), cat({0x18, 0}, trailer)); // no such speed
        EXPECT_EQ(c.exchange({0x0A, 0x01, 0}, 2 + tc.trailer), cat({0x17, 0}, trailer)); // no such baud index
        EXPECT_EQ(ctl.busSpeed(), kyraxsim::Speed::High);
    }
}

TEST_F(ProtocolTest, PingAddressIdentifyAndReadAModule)
{
    Connection c = connectEth();
    ASSERT_TRUE(c.ok());

    // Nobody unaddressed sits in slot 0: the controller reports no answer.
    const Reply empty = ask(c, 13, {':', 0, 0}, 2);
    EXPECT_TRUE(empty.complete);
    EXPECT_EQ(empty.status, 0x09);
    EXPECT_TRUE(empty.data.empty());

    const Reply ping = ask(c, 13, {':', 0, 5}, 2);
    ASSERT_TRUE(ping.complete);
    EXPECT_EQ(ping.status, 0);
    // The identity bytes add up to 0x269, so the check word is 0xFD96, high byte first.
    EXPECT_EQ(ping.data, cat(cat({':'}, text("PROBE00001")), {0xFD, 0x96}));
    EXPECT_EQ(ping.trailer, (Bytes{'\r', '\n'}));

    // Once the module is addressed, the handle reports address 1 and the slot-5 ping stops
    // answering.
    EXPECT_EQ(ask(c, 2, setAddress("PROBE00001", 1), 2).data, (Bytes{'S', 1}));
    EXPECT_EQ(eth_->module(Probe).address(), 1);
    // Addressed modules no longer answer a ping.
    EXPECT_TRUE(ask(c, 13, {':', 0, 5}, 2).data.empty());

    EXPECT_EQ(ask(c, 30, {'I', 1}, 2).data, identifyAnswer("PROBE00001", "DP/2/S", "V1.00", 2));

    const Reply info = ask(c, 41, {'B', 1}, 2);
    ASSERT_EQ(info.data.size(), 41u);
    // 'B', the type "DP" padded to four characters, then two 16-bit little-endian words, 150 and
    // 2. The 32 bytes after that are text.
    EXPECT_EQ(Bytes(info.data.begin(), info.data.begin() + 9), (Bytes{'B', 'D', 'P', ' ', ' ', 150, 0, 2, 0}));
    const std::string infoText(info.data.begin() + 9, info.data.end());
    EXPECT_EQ(infoText, " mm    8192    0     32 00  0001");

    EXPECT_EQ(ask(c, 11, {'i', 1}, 2).data, cat({'i'}, text("PROBE00001")));
    // 0x04D2 is 1234. 'L' returns it as 32 bits and '1' as 16 bits, both low byte first.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0xD2, 0x04, 0, 0}));
    EXPECT_EQ(ask(c, 3, {'1', 1}, 2).data, (Bytes{'1', 0xD2, 0x04}));

    // Clear takes the address away again.
    EXPECT_EQ(ask(c, 2, {'C', 1}, 2).data, (Bytes{'C', 0}));
    EXPECT_TRUE(ask(c, 5, {'L', 1}, 2).data.empty());
}

TEST_F(ProtocolTest, FirstGenerationProbeIsSilentToGetInfoButReads)
{
    Connection c = connectEth();
    address(c, "OLDPROBE01", 8, 1);
    const Reply info = ask(c, 41, {'B', 1}, 2);
    EXPECT_TRUE(info.complete);
    EXPECT_EQ(info.status, 0x09);
    EXPECT_TRUE(info.data.empty());
    // 0x01F4 is 500, the legacy probe's reading.
    EXPECT_EQ(ask(c, 3, {'1', 1}, 2).data, (Bytes{'1', 0xF4, 0x01}));
    // Its averaging and resolution are fixed.
    EXPECT_EQ(ask(c, 2, {'V', 1, 50, 0, 8, 0}, 2).data, (Bytes{'!', 0x61}));
}

TEST_F(ProtocolTest, ScriptedReadingsAndRefusalsComeBackAsBangN)
{
    Connection c = connectEth();
    address(c, "ENCODER001", 6, 1);
    // The scripted encoder's six successive reads, in order. A refusal comes back as '!' followed
    // by a code byte.
    const Bytes expected[] = {{'L', 100, 0, 0, 0}, {'!', 0x12}, {'!', 0x13}, {'!', 0x07}, {'L', 200, 0, 0, 0},
                              {'L', 200, 0, 0, 0}};
    for (const Bytes& e : expected) {
        EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, e);
    }
    EXPECT_EQ(ask(c, 2, {'Z', 1}, 2).data, (Bytes{'!', 0x03}));              // unknown command
    // The mode number 999 is sent as E7 03, low byte first.
    EXPECT_EQ(ask(c, 2, {'V', 1, 0xE7, 0x03, 0, 0}, 2).data, (Bytes{'!', 0x40}));  // unknown mode 999
    EXPECT_EQ(ask(c, 2, {'V', 1, 71, 0, 2, 0}, 2).data, (Bytes{'!', 0x40}));  // not an encoder interface
}

TEST_F(ProtocolTest, ReplyLengthDecidesWhatTheControllerPassesOn)
{
    Connection c = connectEth();
    address(c, "PROBE00001", 5, 1);
    // Asked for fewer bytes than the module sends: the controller cuts the answer.
    EXPECT_EQ(ask(c, 4, {'L', 1}, 2).data, (Bytes{'L', 0xD2, 0x04, 0}));
    // Asked for more: it waits in vain and reports a read time-out without data.
    const Reply longer = ask(c, 9, {'L', 1}, 2);
    EXPECT_TRUE(longer.complete);
    EXPECT_EQ(longer.status, 0x04);
    EXPECT_TRUE(longer.data.empty());
    // A variable-reply frame passes the module's answer whole.
    c.send({0x0E, 2, 'L', 1});
    EXPECT_EQ(readReply(c, 2).data, (Bytes{'L', 0xD2, 0x04, 0, 0}));
}

TEST_F(ProtocolTest, ModulesOnlyHearTheSpeedTheyAreSetTo)
{
    Connection c = connectEth();
    address(c, "PROBE00001", 5, 1);
    auto probe = eth_->module(Probe);

    // The controller alone at High: the module, still at Low, hears nothing.
    EXPECT_EQ(c.exchange({0x0A, 0x08, 5}, 4), (Bytes{0, 0, '\r', '\n'}));
    EXPECT_TRUE(ask(c, 5, {'L', 1}, 2).data.empty());
    c.exchange({0x0A, 0x08, 0}, 4);

    // The host's way: set mode 41 to the module, speed-change control, then the controller.
    EXPECT_EQ(ask(c, 2, {'V', 1, 41, 0, 0, 0}, 2).data, (Bytes{'V', 0}));
    EXPECT_EQ(probe.state().speed, kyraxsim::Speed::Low);
    c.send(rawclient::broadcastFrame({'W', 0, 10}));
    EXPECT_EQ(c.exchange({0x0A, 0x08, 5}, 4), (Bytes{0, 0, '\r', '\n'}));
    EXPECT_EQ(probe.state().speed, kyraxsim::Speed::High);
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0xD2, 0x04, 0, 0}));
}

TEST_F(ProtocolTest, ResetReturnsModulesToLowSpeedWithoutAddress)
{
    Connection c = connectEth();
    address(c, "PROBE00001", 5, 1);
    // Mode 42, the broadcast, then controller speed 6 put the module at a faster speed. The read
    // that follows confirms the module is reachable there.
    ask(c, 2, {'V', 1, 42, 0, 0, 0}, 2);
    c.send(rawclient::broadcastFrame({'W', 0, 10}));
    c.exchange({0x0A, 0x08, 6}, 4);
    ASSERT_EQ(ask(c, 5, {'L', 1}, 2).data.size(), 5u);

    // A reset at Low does not reach it; one at its own speed does.
    c.exchange({0x0A, 0x08, 0}, 4);
    // This reset goes out at Low, so the faster module misses it and still answers at speed 6.
    c.send(rawclient::broadcastFrame({'R', 0}));
    c.exchange({0x0A, 0x08, 6}, 4);
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data.size(), 5u);
    c.send(rawclient::broadcastFrame({'R', 0}));
    EXPECT_TRUE(ask(c, 5, {'L', 1}, 2).data.empty());

    c.exchange({0x0A, 0x08, 0}, 4);
    const auto state = eth_->module(Probe).state();
    EXPECT_EQ(state.speed, kyraxsim::Speed::Low);
    EXPECT_EQ(state.address, 0);
    // Back at Low and with no address, the module answers a ping in slot 5 again.
    EXPECT_EQ(ask(c, 13, {':', 0, 5}, 2).data.size(), 13u);

    // The legacy probe cannot go faster than Low.
    address(c, "OLDPROBE01", 8, 1);
    EXPECT_EQ(ask(c, 2, {'V', 1, 41, 0, 0, 0}, 2).data, (Bytes{'!', 0x40}));
}

TEST_F(ProtocolTest, BroadcastsGetNoAnswer)
{
    Connection c = connectEth();
    c.send(rawclient::broadcastFrame({'r', 0}));
    c.send(rawclient::broadcastFrame({'W', 0, 3}));
    c.send(rawclient::broadcastFrame({'R', 0}));
    // The first bytes to come back belong to the identify sent after them.
    const Bytes answer = c.exchange({'I', 0, 0}, 34);
    ASSERT_EQ(answer.size(), 34u);
    EXPECT_EQ(answer[2], 'I');
    const auto state = eth_->module(Probe).state();
    EXPECT_TRUE(state.terminationCleared);
    EXPECT_EQ(state.controlActions, (std::vector<int>{3}));
}

TEST_F(ProtocolTest, ReadburstPacksFourBytesPerModuleAndUsesTheLongHeaderFrom63Modules)
{
    using kyraxsim::ModuleKind;
    using kyraxsim::ReadingSource;
    kyraxsim::Bench bench;
    auto ctl = controller("burst", kyraxsim::ControllerKind::Ethernet);
    // Module i sits at address i and reads i * 10. Module 2 reads -1 and module 3 gives an
    // under-range step, so both special forms appear in the first three slots.
    for (int i = 1; i <= 63; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "BURST%05d", i);
        auto m = module(ModuleKind::DP, id, -1, ReadingSource::constant(i == 2 ? -1 : i * 10));
        if (i == 3) {
            m.reading = ReadingSource::scripted({kyraxsim::ReadingStep::underRange()});
        }
        m.address = i;
        ctl.modules.push_back(m);
    }
    bench.controllers.push_back(ctl);
    kyraxsim::Simulator sim(bench);
    sim.start();
    Connection c = Connection::tcp("127.0.0.1", sim.controller("burst").tcpPort());

    // 3 modules: reply length 13, short header.
    c.send({0x02, 13, 2, 'T', 3});
    Reply r = readReply(c, 2);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.data, (Bytes{'T', 10, 0, 0, 0, 0xFF, 0xFF, 0x7F, 0, 0xFF, 0xFF, 0x7F, 0x12}));

    // 62 modules still fit the short form (249 bytes).
    c.send({0x02, 249, 2, 'T', 62});
    r = readReply(c, 2);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.data.size(), 249u);

    // 63 modules: 253 bytes, long request and a three-byte header, length high byte first.
    c.send({0x20, 0x00, 0xFD, 2, 'T', 63});
    const Bytes header = c.read(3);
    EXPECT_EQ(header, (Bytes{0x00, 0x00, 0xFD}));
    const Bytes data = c.read(253 + 2);
    ASSERT_EQ(data.size(), 255u);
    EXPECT_EQ(data[0], 'T');
    // Module 63 reads 630 = 0x276.
    EXPECT_EQ(Bytes(data.begin() + 1 + 62 * 4, data.begin() + 1 + 63 * 4), (Bytes{0x76, 0x02, 0, 0}));
    EXPECT_EQ(Bytes(data.end() - 2, data.end()), (Bytes{'\r', '\n'}));

    // A missing module shows as a missed reading in its place.
    sim.controller("burst").module(0).setPresent(false);
    c.send({0x02, 9, 2, 'T', 2});
    r = readReply(c, 2);
    EXPECT_EQ(r.data, (Bytes{'T', 0, 0, 0, 0x09, 0xFF, 0xFF, 0x7F, 0}));
}

TEST_F(ProtocolTest, ConfigurationItemsTravelWithBlockChecksums)
{
    Connection c = connectEth();
    address(c, "AIRGAUGE01", 7, 1);

    // Item 45, the end band: 10 microns as a 32-bit number.
    const Reply band = ask(c, 36, {'c', 1, 45, 0, 0, 0}, 2);
    ASSERT_EQ(band.data.size(), 36u);
    // The item answer is 36 bytes: 'c', the length 4, the value 10 as 32 bits, zeros, and a check
    // word at 34-35. Here the sum is 99 + 4 + 10 = 113 = 0x71, so the word is 0x10000 - 0x71 =
    // 0xFF8F, stored 8F FF.
    Bytes expected(36, 0);
    expected[0] = 'c';
    expected[1] = 4;
    expected[2] = 10;
    const std::uint16_t sum = 'c' + 4 + 10;
    expected[34] = static_cast<std::uint8_t>((0x10000 - sum) & 0xFF);
    expected[35] = static_cast<std::uint8_t>((0x10000 - sum) >> 8);
    EXPECT_EQ(band.data, expected);

    // The write block is 41 bytes: 'b', address 1, the item, the value length at 6 and the value
    // from 7. The check word goes at 39-40, low byte first, and is computed while those two bytes
    // are still zero. XOR with 1 deliberately spoils it.
    auto writeBlock = [](int item, const Bytes& value, bool goodChecksum) {
        Bytes b(41, 0);
        b[0] = 'b';
        b[1] = 1;
        b[2] = static_cast<std::uint8_t>(item);
        b[6] = static_cast<std::uint8_t>(value.size());
        std::copy(value.begin(), value.end(), b.begin() + 7);
        const std::uint16_t field = kyraxsim::blockChecksum(b.data(), b.size()) ^ (goodChecksum ? 0 : 1);
        b[39] = static_cast<std::uint8_t>(field & 0xFF);
        b[40] = static_cast<std::uint8_t>(field >> 8);
        return b;
    };
    EXPECT_EQ(ask(c, 2, writeBlock(13, {4, 3, 2, 1}, false), 2).data, (Bytes{'!', 0xD8}));
    EXPECT_EQ(ask(c, 2, writeBlock(13, {4, 3, 2, 1}, true), 2).data, (Bytes{'b', 0}));
    // The passcode written to item 13 reads back in the answer and in the simulated module's item
    // store.
    const Reply passcode = ask(c, 36, {'c', 1, 13, 0, 0, 0}, 2);
    EXPECT_EQ(Bytes(passcode.data.begin(), passcode.data.begin() + 6), (Bytes{'c', 4, 4, 3, 2, 1}));
    EXPECT_EQ(eth_->module(AirGauge).configItem(13), (Bytes{4, 3, 2, 1}));
    // Mastering marks the gauge mastered.
    EXPECT_EQ(ask(c, 2, writeBlock(1, {1}, true), 2).data, (Bytes{'b', 0}));
    EXPECT_EQ(eth_->module(AirGauge).configItem(39), (Bytes{1}));

    EXPECT_EQ(ask(c, 36, {'c', 1, 99, 0, 0, 0}, 2).data, (Bytes{'!', 0x3F}));
}

TEST_F(ProtocolTest, MemoryReadReportsTheAveragingWord)
{
    Connection c = connectEth();
    address(c, "PROBE00001", 5, 1);
    // This exact request answers with the averaging as a 16-bit little-endian word. 16 shows as
    // 16, 0, and after the change below, 256 shows as 0, 1.
    const Bytes read{'M', 1, 0x17, 0x9E, 0x3C, 0x5A, 0x76, 0xF0, 0x01, 0x08, 2, 0};
    EXPECT_EQ(ask(c, 3, read, 2).data, (Bytes{'M', 16, 0}));
    // The 'V' payload is mode 50 then the value 0x0100, both low byte first.
    EXPECT_EQ(ask(c, 2, {'V', 1, 50, 0, 0, 1}, 2).data, (Bytes{'V', 0}));  // averaging 256
    EXPECT_EQ(ask(c, 3, read, 2).data, (Bytes{'M', 0, 1}));
    EXPECT_EQ(ask(c, 2, {'V', 1, 50, 0, 3, 0}, 2).data, (Bytes{'!', 0x60}));  // not a power of two
    Bytes wrongCode = read;
    // Changing byte 2 of the request makes the module refuse the read.
    wrongCode[2] = 0;
    EXPECT_EQ(ask(c, 3, wrongCode, 2).data, (Bytes{'!', 0x3F}));
}

TEST_F(ProtocolTest, ReferenceMarkIsFoundAfterItsDelayAndShowsInStatusBit3)
{
    Connection c = connectEth();
    address(c, "ENCODER001", 6, 1);
    EXPECT_EQ(ask(c, 4, {'G', 1}, 2).data, (Bytes{'G', 0, 0x04, 0x08}));
    EXPECT_EQ(ask(c, 2, {'K', 1}, 2).data, (Bytes{'K', 0}));
    Bytes status;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    do {
        // The status is polled every 20 ms for up to 3 s, until bit 0x08 of byte 2 is set. The
        // expected 0x0C is the first status 0x04 with that bit added.
        status = ask(c, 4, {'G', 1}, 2).data;
        if (status.size() == 4 && (status[2] & 0x08)) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status, (Bytes{'G', 0, 0x0C, 0x08}));
    EXPECT_TRUE(eth_->module(Encoder).state().refMarkFound);
}

TEST_F(ProtocolTest, PresetAndDirectionShiftAnEncoderReading)
{
    kyraxsim::Bench bench;
    auto ctl = controller("enc", kyraxsim::ControllerKind::Ethernet);
    auto m = module(kyraxsim::ModuleKind::LE, "LINENC0001", 1, kyraxsim::ReadingSource::constant(300));
    m.address = 1;
    ctl.modules.push_back(m);
    bench.controllers.push_back(ctl);
    kyraxsim::Simulator sim(bench);
    sim.start();
    Connection c = Connection::tcp("127.0.0.1", sim.controller("enc").tcpPort());
    // 0x03E8 is 1000. The preset makes the current reading of 300 read as 1000.
    EXPECT_EQ(ask(c, 2, {'P', 1, 0xE8, 0x03, 0, 0}, 2).data, (Bytes{'P', 0}));  // preset 1000
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0xE8, 0x03, 0, 0}));
    EXPECT_EQ(ask(c, 2, {'U', 1}, 2).data, (Bytes{'U', 0}));
    // Reversed: -300 + (1000 - 300) = 400
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0x90, 0x01, 0, 0}));
    EXPECT_EQ(sim.controller("enc").module(0).state().lastPreset, 1000u);
}

TEST_F(ProtocolTest, NotifyWaitsForAnAnnouncement)
{
    Connection c = connectEth();
    // Nobody announces: after its wait the controller reports no answer.
    const Reply none = ask(c, 11, {'N', 0}, 2);
    EXPECT_TRUE(none.complete);
    EXPECT_EQ(none.status, 0x09);
    EXPECT_TRUE(none.data.empty());

    // An announcement during the wait answers the notify.
    const std::size_t before = eth_->trace().size();
    c.send(rawclient::moduleFrame(11, {'N', 0}));
    // The trigger only counts as arriving during the wait once the controller has logged the
    // received notify frame, so the test waits for that trace entry before it triggers.
    ASSERT_TRUE(eth_->waitForTrace(before + 1, 2s));
    eth_->module(Encoder).triggerNotify();
    const Reply announced = readReply(c, 2);
    EXPECT_EQ(announced.status, 0);
    EXPECT_EQ(announced.data, cat({'N'}, text("ENCODER001")));
    EXPECT_FALSE(eth_->module(Encoder).state().notifyPending);

    // Announced before the notify: answered at once.
    eth_->module(Probe).triggerNotify();
    EXPECT_EQ(ask(c, 11, {'N', 0}, 2).data, cat({'N'}, text("PROBE00001")));
}

TEST_F(ProtocolTest, LaserHeadAnswersItsFramesThroughThePipe)
{
    Connection c = connectEth();
    address(c, "LASERHD001", 10, 1);
    // The pipe-send block is 37 bytes: '-', address 1, the frame length and the frame from byte 3.
    // The block checksum goes at 35-36, low byte first.
    auto pipeSend = [&](const Bytes& frame) {
        Bytes block(37, 0);
        block[0] = '-';
        block[1] = 1;
        block[2] = static_cast<std::uint8_t>(frame.size());
        std::copy(frame.begin(), frame.end(), block.begin() + 3);
        const std::uint16_t field = kyraxsim::blockChecksum(block.data(), block.size());
        block[35] = static_cast<std::uint8_t>(field & 0xFF);
        block[36] = static_cast<std::uint8_t>(field >> 8);
        return ask(c, 2, block, 2).data;
    };
    // The 36-byte '.' answer must add up to zero with its check word. Byte 1 gives the length of
    // the head's frame, which starts at byte 2. An empty length gives an empty result.
    auto pipeReceive = [&] {
        const Bytes answer = ask(c, 36, {'.', 1}, 2).data;
        EXPECT_EQ(answer.size(), 36u);
        unsigned sum = 0;
        for (std::size_t i = 0; i < 34 && i < answer.size(); ++i) {
            sum += answer[i];
        }
        if (answer.size() == 36) {
            sum += answer[34] | (answer[35] << 8);
        }
        EXPECT_EQ(sum & 0xFFFF, 0u);
        return answer.size() < 2 ? Bytes{} : Bytes(answer.begin() + 2, answer.begin() + 2 + answer[1]);
    };

    EXPECT_EQ(pipeSend({0x7E, 0xF0, 0x81, 0x14, 0x7A}), (Bytes{'-', 0}));  // model number
    const Bytes model = pipeReceive();
    ASSERT_EQ(model.size(), 19u);
    EXPECT_EQ(Bytes(model.begin(), model.begin() + 4), (Bytes{0x7E, 0xF0, 0x81, 0x14}));
    EXPECT_EQ(std::string(model.begin() + 4, model.begin() + 18), "LK-H052       ");
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < 18; ++i) {
        sum = static_cast<std::uint8_t>(sum + model[i]);
    }
    // The head's last byte is the inverted 8-bit sum of bytes 1 to 17.
    EXPECT_EQ(model[18], static_cast<std::uint8_t>(~sum));

    // Level cut time 300, then read back.
    EXPECT_EQ(pipeSend({0x7E, 0xF0, 0x83, 0x0B, 0x2C, 0x01, 0x54}), (Bytes{'-', 0}));
    pipeReceive();
    pipeSend({0x7E, 0xF0, 0x81, 0x0B, 0x83});
    const Bytes levelCut = pipeReceive();
    ASSERT_EQ(levelCut.size(), 7u);
    EXPECT_EQ(levelCut[4], 0x2C);
    EXPECT_EQ(levelCut[5], 0x01);

    // A frame with a wrong checksum gets no answer from the head.
    pipeSend({0x7E, 0xF0, 0x81, 0x14, 0x7B});
    EXPECT_TRUE(pipeReceive().empty());
}

TEST_F(ProtocolTest, WirelessControllerSpeaksTheSameProtocolWithoutTrailer)
{
    auto wim = sim_.controller("wim");
    Connection c = Connection::unixSocket(wim.unixSocketPath());
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(ask(c, 13, {':', 0, 3}, 0).data.size(), 13u);
    EXPECT_EQ(ask(c, 2, setAddress("WIMPROBE01", 1), 0).data, (Bytes{'S', 1}));
    EXPECT_EQ(ask(c, 5, {'L', 1}, 0).data, (Bytes{'L', 77, 0, 0, 0}));
    // Nothing follows the answer.
    EXPECT_TRUE(c.read(1, 100ms).empty());
}

TEST_F(ProtocolTest, SerialControllerOnThePseudoTerminal)
{
    auto ser = sim_.controller("ser");
    ASSERT_FALSE(ser.ptySlavePath().empty());
    Connection c = Connection::serial(ser.ptySlavePath());
    ASSERT_TRUE(c.ok()) << std::strerror(c.error());
    const Reply ping = ask(c, 13, {':', 0, 9}, 0);
    ASSERT_TRUE(ping.complete);
    EXPECT_EQ(Bytes(ping.data.begin(), ping.data.begin() + 11), cat({':'}, text("SERPROBE01")));
    EXPECT_EQ(ask(c, 2, setAddress("SERPROBE01", 1), 0).data, (Bytes{'S', 1}));
    // 0x10E1 is 4321.
    EXPECT_EQ(ask(c, 5, {'L', 1}, 0).data, (Bytes{'L', 0xE1, 0x10, 0, 0}));
    EXPECT_EQ(ask(c, 30, {'I', 1}, 0).data.size(), 30u);
}

TEST_F(ProtocolTest, TraceHoldsTheExactBytesBothWays)
{
    Connection c = connectEth();
    eth_->clearTrace();
    const Bytes request = rawclient::moduleFrame(13, {':', 0, 5});
    c.send(request);
    const Reply ping = readReply(c, 2);
    ASSERT_TRUE(eth_->waitForTrace(2, 2s));
    const auto trace = eth_->trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].direction, kyraxsim::TraceEntry::Direction::Received);
    EXPECT_EQ(trace[0].bytes, request);
    EXPECT_EQ(trace[1].direction, kyraxsim::TraceEntry::Direction::Sent);
    // The sent entry holds the controller header (status 0, length 13), the ping data and CR LF
    // exactly as written to the socket.
    EXPECT_EQ(trace[1].bytes, cat(cat({0, 13}, ping.data), {'\r', '\n'}));
    EXPECT_LE(trace[0].time, trace[1].time);
    EXPECT_NE(kyraxsim::formatTraceEntry(trace[0]).find(" rx 02 0D 03 3A 00 05"), std::string::npos);

    // Bytes that start no request are skipped and shown as such.
    c.send({0x99, 0x98});
    // The idle exchange makes sure the controller has handled the junk bytes before the trace is
    // read. Entries 0 and 1 are the ping, so the junk is entry 2.
    c.exchange({0x10}, 4);
    const auto after = eth_->trace();
    EXPECT_EQ(after[2].bytes, (Bytes{0x99, 0x98}));
    EXPECT_EQ(after[2].note, "not a request, skipped");
}

TEST_F(ProtocolTest, BusTimingLeavesTheBytesAlone)
{
    eth_->setBusTiming(true);
    EXPECT_TRUE(eth_->busTiming());
    Connection c = connectEth();
    address(c, "PROBE00001", 5, 1);
    EXPECT_EQ(ask(c, 5, {'L', 1}, 2).data, (Bytes{'L', 0xD2, 0x04, 0, 0}));
}

// Two simulators built from the same bench must get different ports and pseudo-terminals. A change
// in one must not be seen in the other.
TEST(SimulatorInstances, SeveralRunAtOnceOnTheirOwnPorts)
{
    kyraxsim::Simulator a(testBench());
    kyraxsim::Simulator b(testBench());
    a.start();
    b.start();
    const int portA = a.controller("eth").tcpPort();
    const int portB = b.controller("eth").tcpPort();
    EXPECT_NE(portA, 0);
    EXPECT_NE(portA, portB);
    EXPECT_NE(a.controller("ser").ptySlavePath(), b.controller("ser").ptySlavePath());
    Connection ca = Connection::tcp("127.0.0.1", portA);
    Connection cb = Connection::tcp("127.0.0.1", portB);
    EXPECT_EQ(ask(ca, 2, setAddress("PROBE00001", 1), 2).data, (Bytes{'S', 1}));
    EXPECT_EQ(a.controller("eth").module(Probe).address(), 1);
    EXPECT_EQ(b.controller("eth").module(Probe).address(), 0);
    EXPECT_EQ(cb.exchange({'I', 0, 0}, 34).size(), 34u);
    // Stopping a closes its listener, while b keeps answering on its own connection.
    a.stop();
    EXPECT_FALSE(a.running());
    EXPECT_FALSE(Connection::tcp("127.0.0.1", portA).ok());
    EXPECT_EQ(cb.exchange({'I', 0, 0}, 34).size(), 34u);
}

TEST(SimulatorInstances, StartFailsWithTheReasonWhenAPortIsTaken)
{
    kyraxsim::Simulator a(testBench());
    a.start();
    kyraxsim::Bench clash = testBench();
    // The first controller takes a's live port, so binding must fail. The error has to name
    // controller 'eth' and say the port is in use.
    clash.controllers[0].port = a.controller("eth").tcpPort();
    kyraxsim::Simulator b(clash);
    try {
        b.start();
        FAIL() << "start succeeded on a taken port";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("controller 'eth'"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    // A failed start leaves the simulator not running.
    EXPECT_FALSE(b.running());
}
