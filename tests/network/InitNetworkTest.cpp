// Bring-up of a controller once its transport is open.
#include "ScriptedNetwork.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;

namespace {

// Checks what a network holds before any bring-up. The constructor's index 4 and its name reach
// Configuration and NetworkName, the description is placeholder text, only Low is offered and the
// module limit is zero. Buffered capability and DynamicStopRequest already start true, while
// read-burst and dynamic start false. setNetworkName then replaces the name.
TEST(NetworkConstruction, StartsUnknownAndUnconnected)
{
    KyraxTest::ScriptedNetwork network;
    const NetworkConfiguration* config = network.Configuration();
    EXPECT_EQ(config->NetworkIndex, 4);
    EXPECT_EQ(network.NetworkName(), "scripted");
    EXPECT_EQ(network.Description(), "Unknown Network");
    EXPECT_FALSE(network.IsConnected());
    EXPECT_EQ(network.NetworkType(), eNetworkType::Unknown);
    EXPECT_EQ(network.NetSpeed(), eNetSpeed::Low);
    EXPECT_EQ(network.MaximumAllowableNumberOfModules(), 0);
    EXPECT_EQ(network.AvailableSpeeds(), std::vector<eNetSpeed>{eNetSpeed::Low});
    EXPECT_FALSE(network.ReadBurstCapable());
    EXPECT_FALSE(network.DynamicCapable());
    EXPECT_TRUE(network.BufferedCapable());
    EXPECT_TRUE(config->DynamicStopRequest);
    network.setNetworkName("renamed");
    EXPECT_EQ(network.NetworkName(), "renamed");
}

// With the scripted defaults (status 0, type code ETH2, identity bytes starting NETCTRL001),
// InitNetwork must ask getinfo before identify. It then marks the network connected, takes
// NETCTRL001 from the start of the identity bytes as the controller ID and stores the type code as
// ControllerType.
TEST(InitNetwork, AsksForInformationFirstThenIdentity)
{
    KyraxTest::ScriptedNetwork network;
    ASSERT_TRUE(InitNetwork(network.Configuration()));
    EXPECT_EQ(network.transport->Calls(), (std::vector<std::string>{"getinfo", "identify"}));
    EXPECT_TRUE(network.IsConnected());
    EXPECT_EQ(network.ControllerID(), "NETCTRL001");
    EXPECT_EQ(network.Configuration()->ControllerType, "ETH2");
}

TEST(InitNetwork, FailedGetInfoStopsBeforeIdentify)
{
    KyraxTest::ScriptedNetwork network;
    // A nonzero GetInfo status makes InitNetwork return false after writing exactly one line to
    // stderr. The recorded calls show that identify is never reached, and the network stays
    // unconnected.
    network.transport->info.Status = 255;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitNetwork(network.Configuration()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Controller GetInfo Failed\n");
    EXPECT_EQ(network.transport->Calls(), std::vector<std::string>{"getinfo"});
    EXPECT_FALSE(network.IsConnected());
}

TEST(InitNetwork, FailedIdentifyIsReported)
{
    KyraxTest::ScriptedNetwork network;
    // A nonzero identify status fails the same way with its own stderr line; only that message is
    // checked here.
    network.transport->identity.Status = 4;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InitNetwork(network.Configuration()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Controller Identify Failed\n");
}

// One row: the text written into the controller's first text field, and the module limit expected
// after InitNetwork.
struct LimitCase {
    const char* text;
    int limit;
};

class ModuleLimit : public testing::TestWithParam<LimitCase> {};

// setFirstText pads the text to 16 characters. An upper-case L followed by digits sets the limit,
// and "L12345" gives 1234, so only four digits are taken. Text that does not start with an
// upper-case L, including the empty text and "l31", leaves the limit at 200.
TEST_P(ModuleLimit, ComesFromAnLText)
{
    KyraxTest::ScriptedNetwork network;
    KyraxTest::setFirstText(network.transport->info, GetParam().text);
    ASSERT_TRUE(InitNetwork(network.Configuration()));
    EXPECT_EQ(network.MaximumAllowableNumberOfModules(), GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(Texts, ModuleLimit,
                         testing::Values(LimitCase{"L31", 31}, LimitCase{"L4", 4}, LimitCase{"L12345", 1234},
                                         LimitCase{"X31", 200}, LimitCase{"", 200}, LimitCase{"l31", 200}));

// An L with no digits after it throws runtime_error out of InitNetwork instead of falling back to
// 200.
TEST(ModuleLimit, LTextWithoutANumberThrows)
{
    KyraxTest::ScriptedNetwork network;
    KyraxTest::setFirstText(network.transport->info, "Lxyz");
    EXPECT_THROW(InitNetwork(network.Configuration()), std::runtime_error);
}

// One row: a four-character controller type code, the description expected after bring-up and the
// network type expected after it.
struct KindCase {
    const char* type;
    const char* description;
    eNetworkType networkType;
};

class ControllerKind : public testing::TestWithParam<KindCase> {};

// The network type is preset to VIVED, so only a row that changes it shows: ETH2 switches to
// VIVED2 and every other code keeps VIVED. The description is a name chosen from the type code,
// followed by the controller ID in parentheses. 232I and 485I share RS232IM, and an unknown code
// such as ZZZ9 is used as the name itself.
TEST_P(ControllerKind, NamesTheDescription)
{
    KyraxTest::ScriptedNetwork network;
    network.Configuration()->NetworkType = eNetworkType::VIVED;
    network.transport->info.setTypeCode(reinterpret_cast<const unsigned char*>(GetParam().type));
    ASSERT_TRUE(InitNetwork(network.Configuration()));
    EXPECT_EQ(network.Description(), GetParam().description);
    EXPECT_EQ(network.NetworkType(), GetParam().networkType);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ControllerKind,
    testing::Values(KindCase{"USB2", "USBIM (NETCTRL001)", eNetworkType::VIVED},
                    KindCase{"232I", "RS232IM (NETCTRL001)", eNetworkType::VIVED},
                    KindCase{"485I", "RS232IM (NETCTRL001)", eNetworkType::VIVED},
                    KindCase{"ETHI", "VIVED (NETCTRL001)", eNetworkType::VIVED},
                    KindCase{"ETH2", "VIVED 2 (NETCTRL001)", eNetworkType::VIVED2},
                    KindCase{"ZZZ9", "ZZZ9 (NETCTRL001)", eNetworkType::VIVED}));

// One row: the firmware version text placed in the identity bytes, and whether the CRC stream
// settings are expected.
struct FirmwareCase {
    const char* version;
    bool crc;
};

class UsbFirmware : public testing::TestWithParam<FirmwareCase> {};

// The identity bytes are built like the default ones: a ten-character ID, twelve characters of
// device text, then the version. With type code USB2, V1.17 and the unreadable V---- leave
// StreamCrc off with no poll flags and no extra length. V1.18 and V2.00 turn it on together with
// poll flags 0x40 and two extra stream bytes.
TEST_P(UsbFirmware, DecidesTheProtectedStream)
{
    KyraxTest::ScriptedNetwork network;
    network.transport->info.setTypeCode(reinterpret_cast<const unsigned char*>("USB2"));
    std::string texts = std::string("USBCTRL001USBIM-2     ") + GetParam().version;
    network.transport->identity.setIdentityBytes(reinterpret_cast<const unsigned char*>(texts.c_str()));
    ASSERT_TRUE(InitNetwork(network.Configuration()));
    const NetworkConfiguration* config = network.Configuration();
    EXPECT_EQ(config->StreamCrc, GetParam().crc);
    EXPECT_EQ(config->StreamPollFlags, GetParam().crc ? 0x40 : 0);
    EXPECT_EQ(config->StreamExtraLength, GetParam().crc ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, UsbFirmware,
                         testing::Values(FirmwareCase{"V1.17", false}, FirmwareCase{"V1.18", true},
                                         FirmwareCase{"V2.00", true}, FirmwareCase{"V----", false}));

} // namespace
