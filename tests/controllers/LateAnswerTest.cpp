// An answer the controller sends after its request has timed out, on every
// socket transport against the in-process simulator: it must never be taken
// for the answer to a later request.
#include "SimulatedNetwork.h"
#include "SimulatedSocketNetworks.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleStatus.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

constexpr int FirstCounts = 1111;
constexpr int SecondCounts = 2222;
// Twice the transport's read limit: the answer comes while the host is
// already waiting for the answer to the request after it.
constexpr int LateByMs = 3000;

kyraxsim::ControllerSpec controllerFor(const SocketTransportCase& c)
{
    return asTransport(ethernetController({
                           probeReading(moduleSpec(ModuleKind::DP, "LATEFIRST1", 1), {ReadingStep::counts(FirstCounts)}),
                           probeReading(moduleSpec(ModuleKind::DP, "LATESECND2", 2), {ReadingStep::counts(SecondCounts)}),
                       }),
                       c);
}

class LateAnswer : public testing::TestWithParam<SocketTransportCase> {};

TEST_P(LateAnswer, IsNeverDeliveredToALaterRequest)
{
    kyraxsim::Simulator sim(kyraxsim::Bench{{controllerFor(GetParam())}});
    sim.start();
    kyraxsim::ControllerHandle controller = sim.controller(0);
    std::unique_ptr<KyraxNetwork> network = socketNetworkOn(GetParam(), controller);
    network->Connect();
    ASSERT_TRUE(network->IsConnected());
    controller.module(0).setAddress(1);
    controller.module(1).setAddress(2);
    ASSERT_EQ(network->FindHotswapped(), 2);
    KyraxModule* first = network->GetModuleByID("LATEFIRST1");
    KyraxModule* second = network->GetModuleByID("LATESECND2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    controller.faults().delayNext(LateByMs);
    EXPECT_THROW(first->ReadingInCounts(), KyraxException);
    EXPECT_EQ(first->ModuleStatus()->ErrorCode(), eKyraxErrors::Timeout);

    // Alternating between the two modules shows both a reading shifted to the
    // other module and one lagging a request behind.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(second->ReadingInCounts(), SecondCounts);
        EXPECT_EQ(first->ReadingInCounts(), FirstCounts);
    }
    // The connection that carried the late answer is gone, not kept beside
    // the one in use.
    EXPECT_TRUE(waitUntil([&] { return controller.connectionCount() == 1; }));
    network.reset();
    sim.stop();
}

INSTANTIATE_TEST_SUITE_P(SocketTransports, LateAnswer,
                         testing::Values(EthernetFirstGeneration, EthernetSecondGeneration, Wireless),
                         SocketTransportName);

} // namespace
