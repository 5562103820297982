// Waiting for a module that announces itself: the notify thread adds at most
// one module, can be cancelled, ends cleanly on every failure, and keeps the
// network to itself while it runs.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "NetworkConfiguration.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

eOperationState stateOf(KyraxNetwork& network) { return network.Configuration()->OperationState; }

TEST(Notify, AddsTheModuleThatAnnouncesItselfAndRestoresTheSpeed)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPNOTIFY01"),
                                           moduleSpec(ModuleKind::DP, "DPNOTIFY02")}));
    s.network->setNetSpeed(eNetSpeed::High);

    s.network->BeginNotifying();
    EXPECT_TRUE(s.network->Notifying());
    // Let a few announcement waits pass unanswered before the module speaks.
    ASSERT_TRUE(s.controller().waitForTrace(s.controller().trace().size() + 4, std::chrono::seconds(5)));
    s.module("DPNOTIFY02").triggerNotify();

    ASSERT_TRUE(waitUntil([&] { return !s.network->Notifying(); }));
    EXPECT_EQ(stateOf(*s.network), eOperationState::Idle);
    ASSERT_EQ(s.network->ModuleCount(), 1);
    EXPECT_EQ(s.network->GetModule(0)->ModuleID(), "DPNOTIFY02");
    EXPECT_EQ(s.module("DPNOTIFY02").address(), 1);
    EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
    EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::High);
    EXPECT_NO_THROW(s.network->GetModule(0)->ReadingInCounts());
}

TEST(Notify, CancelEndsTheWaitWithoutAddingAndRestoresTheSpeed)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPCANCEL01")}));
    s.network->setNetSpeed(eNetSpeed::High);

    s.network->BeginNotifying();
    ASSERT_TRUE(s.network->Notifying());
    EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::Low);
    s.network->CancelNotifying();

    EXPECT_FALSE(s.network->Notifying());
    EXPECT_EQ(stateOf(*s.network), eOperationState::Idle);
    EXPECT_EQ(s.network->ModuleCount(), 0);
    EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
    EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::High);
    // Cancelling again, with nothing running, does nothing; a new notify may
    // start.
    s.network->CancelNotifying();
    s.network->BeginNotifying();
    s.module("DPCANCEL01").triggerNotify();
    ASSERT_TRUE(waitUntil([&] { return !s.network->Notifying(); }));
    EXPECT_EQ(s.network->ModuleCount(), 1);
}

TEST(Notify, OtherOperationsAreRefusedWhileItRuns)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPBUSY0001"),
                                           moduleSpec(ModuleKind::DP, "DPBUSY0002")}));
    s.network->AddModule("DPBUSY0001", "");
    KyraxModule* first = s.network->GetModule(0);

    s.network->BeginNotifying();
    EXPECT_EQ(refusalOf([&] { s.network->BeginNotifying(); }),
              "Network must be connected and idle before commencing an Kyrax Identify");
    EXPECT_EQ(refusalOf([&] { s.network->AddModule("DPBUSY0002", ""); }),
              "Cannot change network speed whilst performing an Kyrax operation.");
    EXPECT_EQ(refusalOf([&] { s.network->Ping(); }),
              "Network busy. Network must not be performing an operation during a ping.");
    EXPECT_EQ(refusalOf([&] { first->ReadingInCounts(); }), "Cannot perform an kyrax read during an kyrax operation");
    EXPECT_EQ(refusalOf([&] { s.network->DeleteModule(0); }),
              "Cannot delete a module whilst performing an Kyrax operation.");
    EXPECT_EQ(refusalOf([&] { s.network->ClearModules(); }),
              "Cannot clear modules whilst performing an Kyrax operation.");
    // Looking modules up is safe while the thread may add one.
    EXPECT_EQ(s.network->GetModuleByID("DPBUSY0001"), first);
    EXPECT_EQ(s.network->ModuleCount(), 1);
    s.network->CancelNotifying();
    EXPECT_EQ(s.network->ModuleCount(), 1);
}

TEST(Notify, RefusedOnANetworkThatIsNotConnected)
{
    KyraxNetworkVIVED unconnected(0, "never connected", "127.0.0.1", 1);
    EXPECT_EQ(refusalOf([&] { unconnected.BeginNotifying(); }),
              "Network must be connected and idle before commencing an Kyrax Identify");
    EXPECT_FALSE(unconnected.Notifying());
}

// A module that cannot be added ends the notify in its thread: no crash, the
// network back at Idle and at its speed, the list unchanged.
TEST(Notify, ModuleThatCannotBeAddedEndsTheNotifyCleanly)
{
    struct Case {
        const char* name;
        const char* limit;
        const char* announcer;
    };
    const std::vector<Case> cases = {
        {"module limit reached", "L1", "DPFAIL0002"},
        {"module already on the network", "", "DPFAIL0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kyraxsim::ControllerSpec spec =
            ethernetController({moduleSpec(ModuleKind::DP, "DPFAIL0001"), moduleSpec(ModuleKind::DP, "DPFAIL0002")});
        spec.moduleLimitText = c.limit;
        SimulatedNetwork s(spec);
        s.network->AddModule("DPFAIL0001", "");
        s.network->setNetSpeed(eNetSpeed::High);

        s.network->BeginNotifying();
        s.module(c.announcer).triggerNotify();

        ASSERT_TRUE(waitUntil([&] { return !s.network->Notifying(); }));
        EXPECT_EQ(stateOf(*s.network), eOperationState::Idle);
        EXPECT_EQ(s.network->ModuleCount(), 1);
        EXPECT_EQ(s.network->GetModule(0)->ModuleID(), "DPFAIL0001");
        EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
        // The network is usable again.
        EXPECT_NO_THROW(s.network->GetModule(0)->ReadingInCounts());
    }
}

TEST(Notify, ControllerStatusOtherThanTimeoutEndsTheWait)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPSTATUS01")}));
    // The first wait is answered by the announcement, under a controller
    // status that is not a timeout.
    s.module("DPSTATUS01").triggerNotify();
    s.controller().faults().controllerStatusNext(0x07);
    s.controller().clearTrace();

    s.network->BeginNotifying();

    ASSERT_TRUE(waitUntil([&] { return !s.network->Notifying(); }));
    EXPECT_EQ(stateOf(*s.network), eOperationState::Idle);
    EXPECT_EQ(s.network->ModuleCount(), 0);
    EXPECT_EQ(payloadsOf(s.controller(), "NS"), (std::vector<Bytes>{{'N', 0}}));
}

TEST(Notify, NetworkDestroyedWhileWaitingJoinsItsThread)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPGONE0001")}));
    s.network->BeginNotifying();
    ASSERT_TRUE(s.network->Notifying());

    s.network.reset();

    // The controller saw the end of the connection; nothing is left running
    // that could still talk to it.
    EXPECT_TRUE(waitUntil([&] { return s.controller().connectionCount() == 0; }));
}

} // namespace
