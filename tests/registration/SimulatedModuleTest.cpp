// Discovery, identify and the address configuration against the simulator's
// Ethernet interface module on a loopback address of its own.
#include <kyraxregistration/Discovery.h>
#include <kyraxregistration/Ipv4.h>

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

// Not used by any other test program, so that programs may run side by side.
constexpr const char* ModuleAddress = "127.0.0.61";

kyraxsim::Bench ethernetBench()
{
    kyraxsim::ControllerSpec controller;
    controller.name = "line";
    controller.kind = kyraxsim::ControllerKind::Ethernet;
    controller.address = ModuleAddress;
    controller.identity = "VE20000161";
    controller.deviceType = "VIVED";
    return kyraxsim::Bench{{controller}};
}

class SimulatedModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        simulator.start();
        options.identifyPort = static_cast<std::uint16_t>(simulator.controller("line").tcpPort());
        // The simulator answers at once; the wait only ends the listening.
        options.discoveryReplyWait = std::chrono::milliseconds(1500);
    }

    kyraxsim::Simulator simulator{ethernetBench()};
    ProtocolOptions options;
};

TEST_F(SimulatedModule, ConnectToIpFindsTheModuleWithItsIdentity)
{
    const auto module = lookUpModule(*parseIPv4(ModuleAddress), options);
    ASSERT_TRUE(module);
    EXPECT_EQ(module->ip, ModuleAddress);
    EXPECT_EQ(module->mac, "00-20-4A-00-00-3D");
    EXPECT_EQ(module->identity, "VE20000161");
}

TEST_F(SimulatedModule, AFreshModuleObtainsItsAddressAutomatically)
{
    const AddressRecord record = readAddressConfiguration(ModuleAddress, options);
    EXPECT_EQ(record.mode, "Auto");
    EXPECT_TRUE(record.isAuto);
    EXPECT_EQ(record.ip, "");
    EXPECT_EQ(record.subnetIndex, 0);
}

TEST_F(SimulatedModule, NothingAnswersOnAnAddressWithoutAModule)
{
    options.discoveryReplyWait = std::chrono::milliseconds(300);
    options.addressModeWait = std::chrono::milliseconds(300);
    options.setupWait = std::chrono::milliseconds(300);
    EXPECT_FALSE(lookUpModule(*parseIPv4("127.0.0.62"), options));
    EXPECT_EQ(readAddressConfiguration("127.0.0.62", options).mode, "Failed");
}

} // namespace
