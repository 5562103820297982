// Whole dynamic collections over the Ethernet controller, end to end against
// the simulated "ETH2" controller, and over the USB controller behind the
// simulated bridge. The modules number their readings, so a collection shows
// whether anything was lost, repeated or reordered between the controller and
// the collected data.
#include "DynamicStreamSupport.h"
#include "KyraxModule.h"
#include "NetworkConfiguration.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using namespace std::chrono_literals;

namespace {

struct RateCase {
    const char* name;
    Collection collection; // run to its size first, then until stopped
    eNetSpeed speed;
    // The whole 13-byte start command, though the check below compares only bytes 2 onward with
    // what the controller recorded. In Rate4KWith8Modules, bytes 3-6 (0x58 0x02 0x00 0x00) read
    // little-endian as 600, the size, and byte 11 is 8, the module count.
    Bytes startCommand; // of the run to its size
};

// Each rate case is crossed with each controller kind, so the four cases below give eight tests.
class DynamicRates : public testing::TestWithParam<std::tuple<RateCase, kyraxsim::ControllerKind>> {};

TEST_P(DynamicRates, CollectsEveryReadingToTheSizeAndUntilStopped)
{
    const RateCase& c = std::get<0>(GetParam());
    SimulatedNetwork sim(streamingController(c.collection.modules, "eth", std::get<1>(GetParam())));
    sim.findModules();
    sim.network->setNetSpeed(c.speed);
    KyraxDynamic& dynamic = *sim.network->Dynamic();

    // The first run has a size, so it must end by itself at exactly that many readings, with no
    // stop request.
    prepare(dynamic, c.collection);
    dynamic.StartDynamic();
    ASSERT_TRUE(waitComplete(dynamic));
    EXPECT_EQ(dynamic.DynamicData()->ReadingCount(), c.collection.size);
    expectSequence(*dynamic.DynamicData());
    // CollectionStatus stays 0 while DynamicError holds 242, so the end status 242 counts as a
    // normal end, not as a failure of the collection.
    EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), 0);
    EXPECT_EQ(sim.network->Configuration()->DynamicError, 242);
    // Exactly one start went out, and its mode bytes match the case's command after the first two
    // bytes.
    EXPECT_EQ(startModes(sim.controller()), std::vector<Bytes>{Bytes(c.startCommand.begin() + 2, c.startCommand.end())});

    Collection untilStopped = c.collection;
    // A size of 0 makes the same mode run until StopDynamic.
    untilStopped.size = 0;
    prepare(dynamic, untilStopped);
    dynamic.StartDynamic();
    // Waiting for at least the sized run's count gives the stopped run a comparable length before
    // the stop.
    ASSERT_TRUE(waitUntil([&] { return dynamic.DynamicData()->ReadingCount() >= c.collection.size; }));
    dynamic.StopDynamic();
    EXPECT_EQ(dynamic.DynamicState(), eDynamicState::Complete);
    const kyraxsim::DynamicStreamStatus sent = sim.controller().dynamicStream();
    EXPECT_FALSE(sent.streaming);
    EXPECT_EQ(sent.lastEndStatus, 242u);
    // Every reading the controller sent after the stop command must be collected, so the count
    // equals samplesSent.
    EXPECT_EQ(std::uint64_t(dynamic.DynamicData()->ReadingCount()), sent.samplesSent);
    expectSequence(*dynamic.DynamicData());
    EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), 0);

    // The stream leaves the connection clean for the next command.
    sim.controller().module(0).setReading(kyraxsim::ReadingSource::constant(321));
    // A plain reading command right after the stream gets the new constant, so no stream bytes
    // were left on the connection to be taken as the answer.
    EXPECT_EQ(sim.network->GetModule(0)->ReadingInCounts(), 321);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, DynamicRates,
    testing::Combine(testing::Values(
        RateCase{"Rate4KWith8Modules",
                 {eDynamicRate::Rate4K, 8, 0, 600},
                 eNetSpeed::High,
                 {0x58, 0x01, 0x00, 0x58, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}},
        RateCase{"Rate1KWith31Modules",
                 {eDynamicRate::Rate1K, 31, 0, 200},
                 eNetSpeed::High,
                 {0x58, 0x01, 0x02, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00}},
        RateCase{"CustomShortInterval",
                 {eDynamicRate::Dynamic2Custom, 4, 300, 500},
                 eNetSpeed::High,
                 {0x58, 0x01, 0x03, 0xF4, 0x01, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x04, 0x00}},
        // Enough modules for the rate's own interval: the fastest the bus
        // allows.
        RateCase{"CustomFastestAtUltraHigh",
                 {eDynamicRate::Dynamic2Custom, 14, 0, 600},
                 eNetSpeed::UltraHigh,
                 {0x58, 0x01, 0x03, 0x58, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00}}),
                     testing::Values(kyraxsim::ControllerKind::Ethernet, kyraxsim::ControllerKind::Usb)),
    [](const testing::TestParamInfo<std::tuple<RateCase, kyraxsim::ControllerKind>>& info) {
        const bool usb = std::get<1>(info.param) == kyraxsim::ControllerKind::Usb;
        // For example, "Rate4KWith8ModulesOverUsb".
        return std::string(std::get<0>(info.param).name) + (usb ? "OverUsb" : "OverEthernet");
    });

// Each test leaves its collection complete.
class EthernetDynamic : public SharedStreamingNetwork {
protected:
    // The network and controller are shared between tests, so faults and the command trace from an
    // earlier test are cleared. CollectionAfterCollectionEachStartsAfresh counts start commands in
    // that trace.
    void SetUp() override
    {
        controller().faults().clear();
        controller().clearTrace();
    }
};

TEST_F(EthernetDynamic, ControllerStatusEndsTheCollectionAndIsReported)
{
    // Each status is injected through dynamicEndAfter. The size of 0 below means only that end,
    // not a size, can finish the collection.
    for (const std::uint32_t status : {0xF1u, 0xF3u, 0x09u}) {
        SCOPED_TRACE(status);
        controller().faults().dynamicEndAfter(2, status);
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, 0});
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));
        // Unlike 242, these statuses are reported through CollectionStatus.
        EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), int(status));
        const kyraxsim::DynamicStreamStatus sent = controller().dynamicStream();
        EXPECT_EQ(sent.lastEndStatus, status);
        // The packet that ends the stream keeps its readings.
        EXPECT_EQ(std::uint64_t(dynamic().DynamicData()->ReadingCount()), sent.samplesSent);
        expectSequence(*dynamic().DynamicData());
    }
}

TEST_F(EthernetDynamic, PacketsWithoutReadingsAddNothing)
{
    // Without a stop request: the collection ends with the controller's
    // last packet, also when many packets without readings go out in front
    // of it at once.
    const struct {
        // The number of packets without readings the controller sends before its last packet. In
        // {120, 1}, many of them come in front of a one-reading collection.
        int emptyPackets;
        int samples;
    } cases[] = {{3, 400}, {50, 5}, {120, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.emptyPackets);
        controller().faults().dynamicEmptyPackets(c.emptyPackets);
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, c.samples});
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));
        // Confirms that the empty packets really went out, so the reading count below shows they
        // added nothing.
        EXPECT_EQ(controller().dynamicStream().emptyPacketsSent, std::uint64_t(c.emptyPackets));
        EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), c.samples);
        expectSequence(*dynamic().DynamicData());
        EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), 0);
    }
}

TEST_F(EthernetDynamic, ReadsBackWhileTheCollectionRuns)
{
    prepare(dynamic(), {eDynamicRate::Rate1K, 4, 0, 0});
    dynamic().StartDynamic();
    KyraxDynamicData& data = *dynamic().DynamicData();
    // At least 50 readings in and with no size, the collection must still be in the Reading state.
    ASSERT_TRUE(waitUntil([&] { return data.ReadingCount() >= 50; }));
    EXPECT_EQ(dynamic().DynamicState(), eDynamicState::Reading);
    expectSequence(data);
    const int seen = data.ReadingCount();
    // Waiting until more than 30 further readings have arrived guarantees that indices seen and
    // seen + 1 are filled for every module.
    ASSERT_TRUE(waitUntil([&] { return data.ReadingCount() > seen + 30; }));
    const ModuleReading reading = data.GetItem(3, seen);
    EXPECT_EQ(reading.error, eKyraxErrors::NoError);
    // sequenceValue(index, module) is the value the simulated module numbered that reading with.
    // Here reading index seen of module 3 is checked through GetItem and the next one of module 2
    // through GetReadingInCounts.
    EXPECT_EQ(reading.counts, sequenceValue(seen, 3));
    EXPECT_EQ(data.GetReadingInCounts(2, seen + 1), sequenceValue(seen + 1, 2));

    dynamic().StopDynamic();
    EXPECT_EQ(std::uint64_t(data.ReadingCount()), controller().dynamicStream().samplesSent);
    expectSequence(data);
}

TEST_F(EthernetDynamic, CollectionAfterCollectionEachStartsAfresh)
{
    // The second size, 90, is smaller than the first, 150, so readings left over from the first
    // run would show in the count.
    for (int size : {150, 90}) {
        prepare(dynamic(), {eDynamicRate::Rate2K, 4, 0, size});
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));
        EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), size);
        expectSequence(*dynamic().DynamicData());
    }
    // Because SetUp cleared the trace, exactly one start command per collection is expected.
    EXPECT_EQ(startCommands(controller()).size(), 2u);
}

struct RefusalCase {
    const char* name;
    kyraxsim::ControllerSpec controller;
};

class DynamicRefusal : public testing::TestWithParam<RefusalCase> {};

// The dynamic controller refuses such networks before the transport is
// asked; the transport refuses on its own too.
TEST_P(DynamicRefusal, TransportWithoutStreamRefusesAndSendsNothing)
{
    // Each case is a controller that is connected but cannot stream.
    SimulatedNetwork sim(GetParam().controller);
    ASSERT_TRUE(sim.network->IsConnected());
    NetworkConfiguration* config = sim.network->Configuration();
    try {
        // OpenDynamicStreamFn is called on the configuration directly, so the transport's own
        // refusal is tested without the dynamic controller's check.
        config->OpenDynamicStreamFn();
        FAIL() << "dynamic start was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Controller is not dynamic capable");
    }
    // A refused start must leave no stream threads and send no start command.
    EXPECT_FALSE(sim.network->Dynamic()->HoldsStreamThreads());
    EXPECT_TRUE(startCommands(sim.controller()).empty());
}

kyraxsim::ControllerSpec firstGenerationEthernet()
{
    // The one-module streaming controller with only its type code changed, so the type code alone
    // decides the refusal.
    kyraxsim::ControllerSpec c = streamingController(1);
    c.typeCode = "ETHI";
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    Controllers, DynamicRefusal,
    testing::Values(RefusalCase{"ETHI", firstGenerationEthernet()},
                    RefusalCase{"RS232", serialController(streamingProbes(1))}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

} // namespace
