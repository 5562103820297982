// Speed reset at bring-up, speed changes and their refusals.
#include "ScriptedNetwork.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Calls = std::vector<std::string>;

namespace {

// Every test in this fixture uses a transport that offers Low, High and UltraHigh and reports the
// read-burst capability.
struct SpeedFixture : testing::Test {
    SpeedFixture()
    {
        network.transport->speeds = {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh};
        network.transport->capabilities[CapabilityReadburst] = true;
    }
    KyraxTest::ScriptedNetwork network;
};

// After the capability query, bring-up switches the controller to each offered speed in turn and
// sends an R reset at each one. It then switches back to speed 0, so three speeds give three
// resets.
TEST_F(SpeedFixture, BringUpResetsTheModulesAtEverySpeedAndEndsAtLow)
{
    network.Connect();
    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.transport->Calls(),
              (Calls{"open", "getinfo", "identify", "capabilities", "speed 0", "send R", "speed 5", "send R",
                     "speed 6", "send R", "speed 0"}));
}

// When getinfo fails, Connect closes the transport again, so no open transport is left behind.
// stderr is captured only to keep the failure line out of the test output.
TEST_F(SpeedFixture, FailedBringUpClosesTheTransportAgain)
{
    network.transport->info.Status = 255;
    testing::internal::CaptureStderr();
    network.Connect();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(network.IsConnected());
    EXPECT_EQ(network.transport->Calls(), (Calls{"open", "getinfo", "close"}));
}

// A change sends the W payload first and only then switches the controller. Asking again for the
// speed already in use makes no call at all.
TEST_F(SpeedFixture, ChangeSendsControlWaitsAndSwitchesTheController)
{
    network.Connect();
    network.transport->calls.clear();
    network.setNetSpeed(eNetSpeed::High);
    EXPECT_EQ(network.transport->Calls(), (Calls{"send W", "speed 5"}));
    EXPECT_EQ(network.transport->sent.back().payload, (std::vector<unsigned char>{'W', 0, 10}));
    EXPECT_EQ(network.NetSpeed(), eNetSpeed::High);

    network.transport->calls.clear();
    network.setNetSpeed(eNetSpeed::High);
    EXPECT_TRUE(network.transport->Calls().empty()) << "the current speed sends nothing";
}

// Refusals are checked in order: not connected first (message "Not connected to Kyrax."), then a
// busy operation state, then a speed that is not available. None of them sends anything to the
// transport.
TEST_F(SpeedFixture, RefusalsComeInOrderAndSendNothing)
{
    EXPECT_THROW(
        {
            try {
                network.setNetSpeed(eNetSpeed::High);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Not connected to Kyrax.");
                throw;
            }
        },
        std::runtime_error);

    network.Connect();
    network.transport->calls.clear();
    // NotifyEnding is the only listed state that allows a change. It asks for Low, the speed
    // already in use, so it too sends nothing.
    const std::pair<eOperationState, bool> states[] = {
        {eOperationState::Notifying, false},      {eOperationState::DifferenceActive, false},
        {eOperationState::BufferedActive, false}, {eOperationState::DynamicActive, false},
        {eOperationState::NotifyEnding, true},
    };
    for (const auto& [state, allowed] : states) {
        network.Configuration()->OperationState = state;
        if (allowed) {
            EXPECT_NO_THROW(network.setNetSpeed(eNetSpeed::Low));
        } else {
            try {
                network.setNetSpeed(eNetSpeed::High);
                ADD_FAILURE() << "state " << int(state) << " was not refused";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Cannot change network speed whilst performing an Kyrax operation.");
            }
        }
    }
    network.Configuration()->OperationState = eOperationState::Idle;
    // Narrowing AvailableSpeeds in Configuration is enough to make UltraHigh unavailable.
    network.Configuration()->AvailableSpeeds = {eNetSpeed::Low};
    try {
        network.setNetSpeed(eNetSpeed::UltraHigh);
        ADD_FAILURE() << "an unavailable speed was not refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kyrax speed not supported by the network and module combination.");
    }
    EXPECT_TRUE(network.transport->Calls().empty());
}

TEST_F(SpeedFixture, ReconnectingStartsAgainAtLow)
{
    network.Connect();
    network.setNetSpeed(eNetSpeed::UltraHigh);
    // The second Connect disconnects first and then runs a full bring-up again.
    network.Connect();
    // The bring-up left the controller at Low; the network must know it, or
    // asking for UltraHigh again would send nothing.
    EXPECT_EQ(network.NetSpeed(), eNetSpeed::Low);
    network.transport->calls.clear();
    network.setNetSpeed(eNetSpeed::UltraHigh);
    EXPECT_EQ(network.transport->Calls(), (Calls{"send W", "speed 6"}));
}

// Disconnect sends the R reset and switches back to speed 0. It does not close the transport, as
// no close call is recorded.
TEST_F(SpeedFixture, DisconnectResetsTheBusAndLeavesTheNetworkUnconnected)
{
    network.Connect();
    network.transport->calls.clear();
    network.Disconnect();
    EXPECT_FALSE(network.IsConnected());
    EXPECT_EQ(network.transport->Calls(), (Calls{"send R", "speed 0"}));
}

// In BufferedActive, Disconnect throws runtime_error and the network stays connected.
TEST_F(SpeedFixture, DisconnectWhileBusyIsRefusedAndStaysConnected)
{
    network.Connect();
    network.Configuration()->OperationState = eOperationState::BufferedActive;
    EXPECT_THROW(network.Disconnect(), std::runtime_error);
    EXPECT_TRUE(network.IsConnected());
}

// Teardown during DynamicActive only closes the transport, without any reset or speed switch. It
// still ends unconnected, with OperationState back at Idle.
TEST(NetworkTeardown, BusyNetworkIsEndedWithoutTouchingTheBus)
{
    KyraxTest::ScriptedNetwork network;
    network.Connect();
    network.Configuration()->OperationState = eOperationState::DynamicActive;
    network.transport->calls.clear();
    network.Teardown();
    EXPECT_EQ(network.transport->Calls(), Calls{"close"});
    EXPECT_FALSE(network.IsConnected());
    EXPECT_EQ(network.Configuration()->OperationState, eOperationState::Idle);
}

// On an idle network, Teardown does the same reset and switch as Disconnect, and then closes the
// transport.
TEST(NetworkTeardown, IdleNetworkResetsTheBusBeforeClosing)
{
    KyraxTest::ScriptedNetwork network;
    network.Connect();
    network.transport->calls.clear();
    network.Teardown();
    EXPECT_EQ(network.transport->Calls(), (Calls{"send R", "speed 0", "close"}));
}

// Even without a connection, Teardown calls close on the transport.
TEST(NetworkTeardown, UnconnectedNetworkSendsNothing)
{
    KyraxTest::ScriptedNetwork network;
    network.Teardown();
    EXPECT_EQ(network.transport->Calls(), Calls{"close"});
}

} // namespace
