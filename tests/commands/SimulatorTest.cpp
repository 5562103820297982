// The command set end to end: a real network connection (loopback TCP to an
// Ethernet controller, and a pseudo-terminal to an RS232 controller) to the
// module-bus simulator.
#include "KyraxCommands.h"
#include "KyraxNetworkRS232.h"
#include "KyraxNetworkVIVED.h"

#include <kyraxsim/Simulator.h>
#include <kyraxsim/Wire.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

using namespace KyraxLibrary;

namespace {

const std::string ProbeId = "DPA0000001";
const std::string EncoderId = "EIM0000002";
const std::string ProbeInfoText = "mm    00001000  0.0000321 1  16 ";

kyraxsim::ModuleSpec probe()
{
    kyraxsim::ModuleSpec m;
    m.kind = kyraxsim::ModuleKind::DP;
    m.identity = ProbeId;
    m.deviceType = "DP-940572-1 ";
    m.version = "V1.07";
    m.stroke = 2000;
    m.typeCode = "KDP3";
    m.firmwareVersion = 0x0123;
    m.infoStroke = 777;
    m.infoText = ProbeInfoText;
    m.reading = kyraxsim::ReadingSource::constant(1234);
    m.pingSlot = 5;
    m.notifyAtStart = true;
    return m;
}

kyraxsim::ModuleSpec encoder()
{
    kyraxsim::ModuleSpec m;
    m.kind = kyraxsim::ModuleKind::EIM;
    m.identity = EncoderId;
    m.deviceType = "EIM-1       ";
    m.version = "V2.00";
    m.reading = kyraxsim::ReadingSource::constant(-5000);
    m.pingSlot = 7;
    return m;
}

// The two modules; `addressed` benches skip the announcement (the test gives
// the addresses itself: connecting resets every module, addresses included).
kyraxsim::Bench bench(kyraxsim::ControllerKind kind, bool addressed)
{
    kyraxsim::ControllerSpec c;
    c.name = "bus";
    c.kind = kind;
    c.address = "127.0.0.1";
    c.port = 0;
    c.identity = "CTRL000001";
    c.deviceType = "CONTROLLER  ";
    c.version = "V1.00";
    c.typeCode = kind == kyraxsim::ControllerKind::RS232 ? "232I" : "ETH2";
    c.versionWord = 200;
    c.moduleLimitText = "L31";
    c.modules = {probe(), encoder()};
    if (addressed)
        c.modules[0].notifyAtStart = false;
    kyraxsim::Bench b;
    b.controllers.push_back(c);
    return b;
}

std::string kindName(const testing::TestParamInfo<kyraxsim::ControllerKind>& info)
{
    // The names become the suffixes of the test names (for example
    // Transports/SimulatedBus.MemoryRead/SerialPty), so a failure shows which transport it came
    // from.
    return info.param == kyraxsim::ControllerKind::RS232 ? "SerialPty" : "LoopbackTcp";
}

class SimulatedBus : public testing::TestWithParam<kyraxsim::ControllerKind> {
protected:
    // A fatal assertion inside startWith returns only from startWith, so this checks
    // HasFatalFailure before addressing modules over a network that may not be connected.
    void start(bool addressed)
    {
        startWith(bench(GetParam(), addressed));
        if (addressed && !HasFatalFailure()) {
            // The probe gets address 1 and the encoder address 2; the later tests count on these
            // numbers.
            ASSERT_EQ(commands.KyraxSetAddr(config, ProbeId, 1).Status, 0);
            ASSERT_EQ(commands.KyraxSetAddr(config, EncoderId, 2).Status, 0);
            // Clearing here means the trace dumped in TearDown starts with the test's own frames,
            // not the addressing.
            bus().clearTrace();
        }
    }

    void startWith(kyraxsim::Bench b)
    {
        // The simulator starts before the library connects, so the pseudo-terminal path and TCP
        // port read from the controller handle are ready.
        sim = std::make_unique<kyraxsim::Simulator>(std::move(b));
        sim->start();
        kyraxsim::ControllerHandle controller = sim->controller("bus");
        if (GetParam() == kyraxsim::ControllerKind::RS232)
            network = std::make_unique<KyraxNetworkRS232>(0, "bus", controller.ptySlavePath(), 115200);
        else
            network = std::make_unique<KyraxNetworkVIVED>(0, "bus", controller.ipAddress(), controller.tcpPort());
        network->Connect();
        ASSERT_TRUE(network->IsConnected()) << "the library could not bring the simulated controller up";
        // config stays null if the connection assertion above fails.
        config = network->Configuration();
    }

    // On failure every traced frame is printed; this runs before the network is reset and the
    // simulator stopped, so the trace still exists.
    void TearDown() override
    {
        // The exact frames make a failure readable without a debugger.
        if (HasFailure() && sim)
            for (const kyraxsim::TraceEntry& entry : bus().trace())
                std::cerr << kyraxsim::formatTraceEntry(entry) << "\n";
        // The library's connection is closed while the simulated controller still runs; only then
        // is the simulator stopped.
        network.reset();
        if (sim)
            sim->stop();
    }

    kyraxsim::ControllerHandle bus() { return sim->controller("bus"); }

    std::unique_ptr<kyraxsim::Simulator> sim;
    std::unique_ptr<KyraxNetwork> network;
    NetworkConfiguration* config = nullptr;
    KyraxCommands commands;
};

// Readburst readings are 23-bit two's complement in bytes 0-2.
int burstCounts(const std::vector<unsigned char>& data, std::size_t module)
{
    // Each module takes four bytes, so module 1 starts at byte 4. For -5000 the bytes are 0x78,
    // 0xEC, 0x7F; raw is 0x7FEC78, bit 0x400000 is set, and subtracting 0x800000 gives -5000.
    const std::size_t at = module * 4;
    int raw = data[at] | (data[at + 1] << 8) | ((data[at + 2] & 0x7F) << 16);
    if (raw & 0x400000)
        raw -= 0x800000;
    return raw;
}

TEST_P(SimulatedBus, DiscoveryNotifyAddressIdentifyInformationAndPing)
{
    // Without addresses only the probe announces itself (notifyAtStart), so Notify must return the
    // probe, not the encoder.
    start(false);

    const KyraxIdentityText notified = commands.KyraxNotify(config);
    ASSERT_EQ(notified.Status, 0);
    EXPECT_EQ(notified.Identity(), ProbeId);

    const KyraxStatusValue addressed = commands.KyraxSetAddr(config, notified.Identity(), 1);
    EXPECT_EQ(addressed.Status, 0);
    EXPECT_EQ(bus().moduleById(ProbeId).address(), 1);

    const KyraxModuleIdentity identity = commands.KyraxIdentify(config, 1);
    ASSERT_EQ(identity.Status, 0);
    EXPECT_EQ(identity.Identity(), ProbeId);
    EXPECT_EQ(identity.DeviceType(), "DP-940572-1 ");
    EXPECT_EQ(identity.Version(), "V1.07");
    EXPECT_EQ(identity.Stroke, 2000u);

    // infoStroke 777 differs from stroke 2000, so this tells the GetInfo reply apart from the
    // Identify reply.
    const KyraxModuleInfo info = commands.KyraxGetInfo(config, 1);
    ASSERT_EQ(info.Status, 0);
    EXPECT_EQ(info.TypeText(), "KDP3");
    EXPECT_EQ(info.FirmwareVersion, 0x0123u);
    EXPECT_EQ(info.Stroke, 777u);
    EXPECT_EQ(info.InfoText(), ProbeInfoText);

    const KyraxIdentityText probeId = commands.KyraxGetProbeID(config, 1);
    EXPECT_EQ(probeId.Status, 0);
    EXPECT_EQ(probeId.Identity(), ProbeId);

    // The encoder waits unaddressed in ping slot 7; slot 6 is empty.
    const KyraxPingReply empty = commands.Ping(config, 6);
    EXPECT_NE(empty.Status, 0);
    const KyraxPingReply pinged = commands.Ping(config, 7);
    ASSERT_EQ(pinged.Status, 0);
    EXPECT_EQ(pinged.Identity(), EncoderId);
    // The check word is streamed on failure so that a bad value is visible.
    EXPECT_TRUE(pinged.CheckPasses()) << "check word " << pinged.CheckWord;
    EXPECT_EQ(commands.KyraxSetAddr(config, pinged.Identity(), 2).Status, 0);
    EXPECT_EQ(bus().moduleById(EncoderId).address(), 2);

    // Nobody is at address 3.
    EXPECT_NE(commands.KyraxIdentify(config, 3).Status, 0);
    // The answer to an absent address still yields a text: 32 spaces, the same length as
    // ProbeInfoText.
    EXPECT_EQ(commands.KyraxGetInfo(config, 3).InfoText(), std::string(32, ' '));
}

TEST_P(SimulatedBus, ReadingsPresetModesStatusAndReadburst)
{
    start(true);

    // start(true) has given addresses 1 and 2, so the constant readings 1234 and -5000 belong to
    // probe and encoder respectively.
    const KyraxStatusErrorValue longReading = commands.KyraxRead2(config, 1);
    EXPECT_EQ(longReading.Status, 0);
    EXPECT_EQ(longReading.Error, 0);
    EXPECT_EQ(longReading.Value, 1234);
    const KyraxStatusErrorValue encoderReading = commands.KyraxRead2(config, 2);
    EXPECT_EQ(encoderReading.Error, 0);
    EXPECT_EQ(encoderReading.Value, -5000);
    // Only status and error are checked for the short read; its value is not compared.
    const KyraxStatusErrorValue shortReading = commands.KyraxRead1(config, 1);
    EXPECT_EQ(shortReading.Status, 0);
    EXPECT_EQ(shortReading.Error, 0);

    // Two modules at four bytes each give the length 8; byte 3 of each slot stays zero, as checked
    // below.
    const KyraxBurstReply burst = commands.Readburst(config, 2);
    ASSERT_EQ(burst.Status, 0);
    ASSERT_EQ(burst.Length, 8);
    EXPECT_EQ(burstCounts(burst.Data, 0), 1234);
    EXPECT_EQ(burstCounts(burst.Data, 1), -5000);
    EXPECT_EQ(burst.Data[3], 0);
    EXPECT_EQ(burst.Data[7], 0);

    const KyraxStatusValue averaging = commands.KyraxSetMode(config, 1, eSetModeMode::ProbeAveraging, 4);
    EXPECT_EQ(averaging.Status, 0);
    const kyraxsim::ModuleState probeState = bus().moduleById(ProbeId).state();
    ASSERT_FALSE(probeState.setModes.empty());
    // The module logs every mode it was set to; the last entry must be the averaging request with
    // argument 4.
    EXPECT_EQ(probeState.setModes.back(), (std::pair<int, int>{50, 4}));

    const KyraxStatusErrorValue preset = commands.KyraxPreset(config, 2, 0x00012345u);
    EXPECT_EQ(preset.Status, 0);
    EXPECT_EQ(preset.Error, 0);
    const kyraxsim::ModuleState encoderState = bus().moduleById(EncoderId).state();
    EXPECT_TRUE(encoderState.presetReceived);
    EXPECT_EQ(encoderState.lastPreset, 0x00012345u);

    const KyraxStatusErrorValue status = commands.KyraxGetStatus(config, 1);
    EXPECT_EQ(status.Status, 0);
    EXPECT_EQ(status.Error, 0);

    // The control is broadcast and gets no answer, so the test waits up to two seconds for the
    // simulator's trace before reading state.
    commands.KyraxControl(config, eKyraxControlAction::DigitalInputSample);
    ASSERT_TRUE(bus().waitForTrace(1, std::chrono::seconds(2)));
    // The broadcast has no answer; the next command still pairs with its own.
    EXPECT_EQ(commands.KyraxRead2(config, 1).Value, 1234);
    const kyraxsim::ModuleState heard = bus().moduleById(ProbeId).state();
    ASSERT_FALSE(heard.controlActions.empty());
    EXPECT_EQ(heard.controlActions.back(), 30);
}

TEST_P(SimulatedBus, ModuleRefusalsArriveAsModuleErrors)
{
    start(true);
    // The scripted step makes the probe refuse with code 7; the controller exchange still succeeds
    // (Status 0), and the refusal shows in Error as 0x2107.
    bus().moduleById(ProbeId).setReading(kyraxsim::ReadingSource::scripted({kyraxsim::ReadingStep::moduleError(7)}));
    const KyraxStatusErrorValue refused = commands.KyraxRead2(config, 1);
    EXPECT_EQ(refused.Status, 0);
    EXPECT_EQ(refused.Error, 0x2107);
    EXPECT_EQ(refused.Value, 0);

    // A probe has no direction to reverse: its refusal is no success.
    EXPECT_NE(commands.KyraxDirection(config, 1).Status, 0);
    // A probe keeps its difference in the first record; asking it for the
    // second comes back as its refusal, not as a reading.
    EXPECT_EQ(commands.KyraxDifference(config, 1).Error, 0);
    const KyraxDifference2Reply wrongRecord = commands.KyraxReadDiff2(config, 1);
    EXPECT_EQ(wrongRecord.Error, 0x2123); // DIFFMODE_NA
    EXPECT_EQ(wrongRecord.Status, 0);
}

TEST_P(SimulatedBus, ConfigurationItemsWriteAndReadBack)
{
    start(true);
    // Item 200 and the three after it start absent, which is why the first write and read are
    // refused.
    const int item = 200;
    kyraxsim::ModuleHandle module = bus().moduleById(ProbeId);
    // The module keeps only the items it has.
    EXPECT_NE(commands.KyraxConfigWrite_Int(config, 1, item, 1), 0);
    EXPECT_NE(commands.KyraxConfigRead(config, 1, item, 0).Status, 0);
    // The sizes 4, 16 and 32 fix how much each later write may fill: an int, a 16-byte text, and
    // the full 32-byte block.
    module.setConfigItem(item, {0, 0, 0, 0});
    module.setConfigItem(item + 1, std::vector<std::uint8_t>(16, 0));
    module.setConfigItem(item + 2, std::vector<std::uint8_t>(32, 0));

    EXPECT_EQ(commands.KyraxConfigWrite_Int(config, 1, item, -123456), 0);
    // -123456 is 0xFFFE1DC0, stored little-endian as C0 1D FE FF.
    EXPECT_EQ(module.configItem(item), (std::vector<std::uint8_t>{0xC0, 0x1D, 0xFE, 0xFF}));
    int value = 0;
    EXPECT_EQ(commands.KyraxConfigRead_Int(config, 1, item, value), 0);
    EXPECT_EQ(value, -123456);

    EXPECT_EQ(commands.KyraxConfigWrite_String(config, 1, item + 1, "Left gauge"), 0);
    const KyraxStatusText text = commands.KyraxConfigRead_String(config, 1, item + 1);
    EXPECT_EQ(text.Status, 0);
    EXPECT_EQ(text.Text, "Left gauge");

    std::vector<unsigned char> full(32);
    for (std::size_t i = 0; i < full.size(); ++i)
        full[i] = (unsigned char)(i + 1);
    EXPECT_EQ(commands.KyraxConfigWrite(config, 1, item + 2, 0, full.data(), 32).Status, 0);
    const KyraxConfigReadReply raw = commands.KyraxConfigRead(config, 1, item + 2, 0);
    EXPECT_EQ(raw.Status, 0);
    EXPECT_EQ(raw.Count, 32);
    EXPECT_EQ(raw.Data, full);

    // The little-endian bytes 0x34 0x12 read back as 0x1234.
    module.setConfigItem(item + 3, {0x34, 0x12});
    unsigned short word = 0;
    EXPECT_EQ(commands.KyraxConfigRead_UInt16(config, 1, item + 3, word), 0);
    EXPECT_EQ(word, 0x1234);

    // Only the next answer carries a bad checksum, which the library reports as Status 253.
    bus().faults().wrongChecksumNext();
    const KyraxConfigReadReply damaged = commands.KyraxConfigRead(config, 1, item, 0);
    EXPECT_EQ(damaged.Status, 253);
}

TEST_P(SimulatedBus, MemoryRead)
{
    start(true);
    const KyraxMemoryReply memory = commands.KyraxReadMemory(config, 1, 0, 16);
    ASSERT_EQ(memory.Status, 0);
    // The reply holds one byte more than the 16 requested, and its first byte is 'M'; the large
    // read below keeps the same shape.
    ASSERT_EQ(memory.Bytes.size(), 17u);
    EXPECT_EQ(memory.Bytes[0], 'M');

    // Above 250 answer bytes both the request and the answer use the long form.
    const KyraxMemoryReply large = commands.KyraxReadMemory(config, 1, 0, 300);
    ASSERT_EQ(large.Status, 0);
    ASSERT_EQ(large.Bytes.size(), 301u);
    EXPECT_EQ(large.Bytes[0], 'M');
}

TEST_P(SimulatedBus, ReadburstOfSixtyThreeModulesUsesTheLongForm)
{
    kyraxsim::Bench many = bench(GetParam(), true);
    kyraxsim::ControllerSpec& controller = many.controllers[0];
    // Clearing the module limit text and the two standard modules leaves room for 63 probes on one
    // controller.
    controller.moduleLimitText.clear();
    controller.modules.clear();
    for (int i = 0; i < 63; ++i) {
        kyraxsim::ModuleSpec m = probe();
        m.notifyAtStart = false;
        // Identities stay ten characters: i=5 gives "DP00000005", i=12 gives "DP00000012".
        m.identity = "DP" + std::string(i < 10 ? "0000000" : "000000") + std::to_string(i);
        // With ping slot -1 and no announcement, these modules are reachable only through SetAddr
        // by identity.
        m.pingSlot = -1;
        // Readings run from -3000 (module 1) to 3200 (module 63), so both signs pass through
        // burstCounts.
        m.reading = kyraxsim::ReadingSource::constant(100 * i - 3000);
        controller.modules.push_back(m);
    }
    startWith(many);
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(commands.KyraxSetAddr(config, controller.modules[std::size_t(i)].identity, i + 1).Status, 0);

    const KyraxBurstReply burst = commands.Readburst(config, 63);
    ASSERT_EQ(burst.Status, 0);
    // 63 modules times four bytes gives 252.
    ASSERT_EQ(burst.Length, 252);
    for (std::size_t i = 0; i < 63; ++i)
        EXPECT_EQ(burstCounts(burst.Data, i), 100 * int(i) - 3000) << "module " << i + 1;
}

TEST_P(SimulatedBus, DamagedAndMissingAnswersAreFailures)
{
    start(true);
    // The answer is cut to 3 bytes; the library reports Status 255.
    bus().faults().truncateNext(3);
    const KyraxModuleIdentity cut = commands.KyraxIdentify(config, 1);
    EXPECT_EQ(cut.Status, 255);

    // The controller status byte 0x09 is passed through unchanged as Status 9.
    bus().faults().controllerStatusNext(0x09);
    EXPECT_EQ(commands.KyraxRead2(config, 1).Status, 9);

    bus().faults().wrongEchoNext();
    EXPECT_EQ(commands.KyraxSetMode(config, 1, eSetModeMode::ProbeAveraging, 8).Status, 255);

    // With the answer dropped, both Status and Error come back as 255.
    bus().faults().dropNextAnswers(1);
    const KyraxStatusErrorValue silent = commands.KyraxRead2(config, 1);
    EXPECT_EQ(silent.Status, 255);
    EXPECT_EQ(silent.Error, 255);

    // The exchange recovers: the next command gets its own answer.
    EXPECT_EQ(commands.KyraxRead2(config, 1).Value, 1234);
}

// Every test runs once over loopback TCP and once over the serial pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Transports, SimulatedBus,
                         testing::Values(kyraxsim::ControllerKind::Ethernet, kyraxsim::ControllerKind::RS232),
                         kindName);

} // namespace
