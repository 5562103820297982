// How dynamic collections over the Ethernet controller (and, for a network
// destroyed mid-collection, the USB controller) end when something else
// happens to them: the network or the server goes away mid-collection,
// the controller never sends its last packet, several networks start and stop
// together. End to end against the simulated "ETH2" controller.
#include "DynamicStreamSupport.h"
#include "KyraxServer.h"
#include "MutingRelay.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using namespace std::chrono_literals;

namespace {

// Runs each teardown test once per controller kind, so both the Ethernet and the USB stream are
// checked.
class DynamicTeardown : public testing::TestWithParam<kyraxsim::ControllerKind> {};

TEST_P(DynamicTeardown, NetworkDestroyedMidCollectionEndsTheStream)
{
    SimulatedNetwork sim(streamingController(2, "eth", GetParam()));
    sim.findModules();
    sim.network->setNetSpeed(eNetSpeed::High);
    KyraxDynamic& dynamic = *sim.network->Dynamic();
    // With size 0 the collection runs until stopped. Waiting for a first reading makes sure the
    // stream is flowing before the network is destroyed.
    prepare(dynamic, {eDynamicRate::Rate4K, 2, 0, 0});
    dynamic.StartDynamic();
    ASSERT_TRUE(waitUntil([&] { return dynamic.DynamicData()->ReadingCount() > 0; }));

    // Destroying the network mid-collection must by itself stop the controller's stream. The
    // dynamic reference is not used after this point.
    sim.network.reset();
    EXPECT_TRUE(waitUntil([&] { return !sim.controller().dynamicStream().streaming; }, 5s));
}

// The name generator maps each kind to a plain suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Controllers, DynamicTeardown,
                         testing::Values(kyraxsim::ControllerKind::Ethernet, kyraxsim::ControllerKind::Usb),
                         [](const testing::TestParamInfo<kyraxsim::ControllerKind>& info) {
                             return info.param == kyraxsim::ControllerKind::Usb ? "Usb" : "Ethernet";
                         });

// A controller that never sends its last packet after the stop command: the
// stream is given up with Timeout, StopDynamic returns and what came before
// is kept.
TEST(EthernetDynamicSilence, ControllerSilentAfterStopEndsWithTimeout)
{
    // The network reaches the controller through a MutingRelay on its TCP port rather than
    // directly. This lets the test silence the controller's replies from the stop command onward.
    kyraxsim::Simulator simulator(kyraxsim::Bench{{streamingController(2)}});
    simulator.start();
    kyraxsim::ControllerHandle controller = simulator.controller(0);
    MutingRelay relay(controller.tcpPort());
    KyraxNetworkVIVED network(0, "relay", "127.0.0.1", relay.Port());
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    // Gives the modules addresses 1 and 2, so FindHotswapped finds both.
    for (std::size_t i = 0; i < controller.moduleCount(); ++i)
        controller.module(i).setAddress(int(i) + 1);
    ASSERT_EQ(network.FindHotswapped(), 2);
    network.setNetSpeed(eNetSpeed::High);
    KyraxDynamic& dynamic = *network.Dynamic();
    prepare(dynamic, {eDynamicRate::Rate1K, 2, 0, 0});
    dynamic.StartDynamic();
    ASSERT_TRUE(waitUntil([&] { return dynamic.DynamicData()->ReadingCount() > 0; }));

    // With the relay muted after the stop, no last packet arrives. StopDynamic must still return,
    // end in Complete with status Timeout, and keep the earlier readings in sequence.
    relay.MuteAfterStopCommand();
    dynamic.StopDynamic();
    EXPECT_TRUE(relay.Muted());
    EXPECT_EQ(dynamic.DynamicState(), eDynamicState::Complete);
    EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), int(eKyraxErrors::Timeout));
    EXPECT_GT(dynamic.DynamicData()->ReadingCount(), 0);
    expectSequence(*dynamic.DynamicData());
    relay.Unmute();
}

// Two "ETH2" networks of one server, served by one simulator.
class TwoNetworks : public testing::Test {
protected:
    // Connects one network to each of the two simulated controllers: "a" with three modules and
    // "b" with two. It addresses their modules, sets High speed, and hands each network to the
    // server.
    TwoNetworks() : simulator(kyraxsim::Bench{{streamingController(3, "a"), streamingController(2, "b")}})
    {
        simulator.start();
        server = std::make_unique<KyraxServer>();
        for (int n = 0; n < 2; ++n) {
            kyraxsim::ControllerHandle controller = simulator.controller(std::size_t(n));
            auto network = std::make_unique<KyraxNetworkVIVED>(n, controller.name(), controller.ipAddress(),
                                                               controller.tcpPort());
            network->Connect();
            for (std::size_t i = 0; i < controller.moduleCount(); ++i)
                controller.module(i).setAddress(int(i) + 1);
            EXPECT_EQ(network->FindHotswapped(), int(controller.moduleCount()));
            network->setNetSpeed(eNetSpeed::High);
            server->Networks()->AddNetwork(std::move(network));
        }
    }
    // The server, and with it its networks, is destroyed while the simulator is still running.
    ~TwoNetworks() override
    {
        server.reset();
        simulator.stop();
    }

    KyraxDynamic& dynamic(unsigned n) { return *server->Networks()->Network(n)->Dynamic(); }
    bool streaming(unsigned n) { return simulator.controller(n).dynamicStream().streaming; }

    // StartAllDynamic takes a plain function pointer, so the callback and its counter are static.
    // Each test that checks the counter resets it first.
    static void allDone() { ++callbacks; }
    static inline std::atomic<int> callbacks{0};

    kyraxsim::Simulator simulator;
    std::unique_ptr<KyraxServer> server;
};

TEST_F(TwoNetworks, StartAllDynamicCallsBackOnceBothAreComplete)
{
    callbacks = 0;
    // Two finite collections at different rates and sizes. The callback must come exactly once,
    // only after both are Complete, and each must hold exactly its size.
    prepare(dynamic(0), {eDynamicRate::Rate2K, 3, 0, 300});
    prepare(dynamic(1), {eDynamicRate::Rate1K, 2, 0, 200});
    server->StartAllDynamic(&TwoNetworks::allDone);
    ASSERT_TRUE(waitUntil([] { return callbacks > 0; }));
    for (unsigned n : {0u, 1u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dynamic(n).DynamicState(), eDynamicState::Complete);
        expectSequence(*dynamic(n).DynamicData());
    }
    EXPECT_EQ(dynamic(0).DynamicData()->ReadingCount(), 300);
    EXPECT_EQ(dynamic(1).DynamicData()->ReadingCount(), 200);
    EXPECT_FALSE(server->DynamicInProgress());
    EXPECT_EQ(callbacks, 1);
}

TEST_F(TwoNetworks, StopAllDynamicEndsBothStreams)
{
    // Both collections run until stopped. After StopAllDynamic, neither controller may still be
    // streaming, and each network must hold every sample its controller sent.
    prepare(dynamic(0), {eDynamicRate::Rate4K, 3, 0, 0});
    prepare(dynamic(1), {eDynamicRate::Rate4K, 2, 0, 0});
    server->StartAllDynamic();
    ASSERT_TRUE(waitUntil([&] {
        return dynamic(0).DynamicData()->ReadingCount() > 0 && dynamic(1).DynamicData()->ReadingCount() > 0;
    }));
    EXPECT_TRUE(server->DynamicInProgress());
    server->StopAllDynamic();
    for (unsigned n : {0u, 1u}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(streaming(n));
        EXPECT_EQ(std::uint64_t(dynamic(n).DynamicData()->ReadingCount()),
                  simulator.controller(n).dynamicStream().samplesSent);
        expectSequence(*dynamic(n).DynamicData());
    }
}

TEST_F(TwoNetworks, ServerDestroyedMidCollectionEndsBothStreams)
{
    callbacks = 0;
    prepare(dynamic(0), {eDynamicRate::Rate4K, 3, 0, 0});
    prepare(dynamic(1), {eDynamicRate::Rate4K, 2, 0, 0});
    server->StartAllDynamic(&TwoNetworks::allDone);
    ASSERT_TRUE(waitUntil([&] {
        return dynamic(0).DynamicData()->ReadingCount() > 0 && dynamic(1).DynamicData()->ReadingCount() > 0;
    }));

    // Destroying the server mid-collection must end both streams within 5 s without ever calling
    // the completion callback.
    server.reset();
    EXPECT_TRUE(waitUntil([&] { return !streaming(0) && !streaming(1); }, 5s));
    EXPECT_EQ(callbacks, 0);
}

} // namespace
