// A socket transport its owner has closed stays closed: commands fail at
// once and never reconnect, also when the close comes from another thread in
// the middle of exchanges.
#include "SimulatedNetwork.h"
#include "SimulatedSocketNetworks.h"

#include "KyraxExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

const unsigned char ReadPayload[] = {'L', 1};

ModuleCommand readOfModuleOne()
{
    ModuleCommand c;
    c.Payload = ReadPayload;
    c.PayloadLength = sizeof ReadPayload;
    c.ReplyLength = 5;
    return c;
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A connected network on a simulated controller with one addressed probe.
struct ClosingFixture {
    explicit ClosingFixture(const SocketTransportCase& c)
        : sim(kyraxsim::Bench{{asTransport(ethernetController({moduleSpec(ModuleKind::DP, "CLOSEPROBE", 1)}), c)}})
    {
        sim.start();
        descriptorsBefore = openDescriptors();
        network = socketNetworkOn(c, controller());
        network->Connect();
        controller().module(0).setAddress(1);
    }
    ~ClosingFixture()
    {
        network.reset();
        sim.stop();
    }
    kyraxsim::ControllerHandle controller() { return sim.controller(0); }
    ModuleCommandReply read() { return ExchangeModuleCommand(network->Configuration(), readOfModuleOne(), 'L'); }
    void closeTransport() { network->Configuration()->Transport->Close(); }

    kyraxsim::Simulator sim;
    std::size_t descriptorsBefore = 0;
    std::unique_ptr<KyraxNetwork> network;
};

class ClosedTransport : public testing::TestWithParam<SocketTransportCase> {};

TEST_P(ClosedTransport, SendsNothingAndOpensNoConnection)
{
    ClosingFixture f(GetParam());
    ASSERT_TRUE(f.network->IsConnected());
    ASSERT_EQ(f.read().Status, 0u);
    f.closeTransport();
    ASSERT_TRUE(waitUntil([&] { return f.controller().connectionCount() == 0; }));
    f.controller().clearTrace();

    for (int attempt = 0; attempt < 3; ++attempt) {
        const ModuleCommandReply reply = f.read();
        EXPECT_EQ(reply.Status, 255u);
        EXPECT_EQ(reply.Length, 0u);
    }
    // Had a command reconnected, its request and answer would be traced.
    EXPECT_TRUE(f.controller().trace().empty());
    EXPECT_EQ(f.controller().connectionCount(), 0);
    EXPECT_EQ(openDescriptors(), f.descriptorsBefore);

    // The owner's next open brings the connection back.
    ASSERT_TRUE(f.network->Configuration()->Transport->Open(f.network->Configuration()));
    EXPECT_EQ(f.read().Status, 0u);
}

TEST_P(ClosedTransport, CloseFromAnotherThreadDuringExchangesLeavesNothingOpen)
{
    ClosingFixture f(GetParam());
    ASSERT_TRUE(f.network->IsConnected());
    std::atomic<bool> closed{false};
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::atomic<int> triedAfterClose{0};
    std::atomic<int> answeredAfterClose{0};
    std::thread reader([&] {
        for (int i = 0; i < 100000 && !stop; ++i) {
            // Taken before the exchange: one that began before the close may
            // still have been answered.
            const bool afterClose = closed;
            const bool ok = f.read().Status == 0;
            answered += ok ? 1 : 0;
            if (afterClose) {
                ++triedAfterClose;
                answeredAfterClose += ok ? 1 : 0;
            }
        }
    });
    const bool exchanging = waitUntil([&] { return answered >= 20; });
    f.closeTransport();
    closed = true;
    const bool triedAgain = waitUntil([&] { return triedAfterClose >= 20; });
    stop = true;
    reader.join();

    ASSERT_TRUE(exchanging);
    ASSERT_TRUE(triedAgain);
    EXPECT_EQ(answeredAfterClose, 0);
    EXPECT_TRUE(waitUntil([&] { return f.controller().connectionCount() == 0; }));
    EXPECT_EQ(openDescriptors(), f.descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(SocketTransports, ClosedTransport, testing::Values(EthernetSecondGeneration, Wireless),
                         SocketTransportName);

} // namespace
