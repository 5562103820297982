// The module base and the probe and input kinds without a device: defaults,
// text forms, the refusals that come before any command, and the replies a
// simulated module cannot give.
#include "FakeBus.h"
#include "Refusals.h"
#include "StandaloneModule.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleStatus.h"
#include "KyraxNetwork.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

// A new-format, second-read-command probe format with padded texts, as
// discovery leaves them.
std::unique_ptr<KyraxReadType> probeFormat()
{
    // The texts carry leading and trailing spaces so that trimming can be checked. readCommand is
    // 2, and a readCommand of 0 cannot be read.
    auto type = std::make_unique<KyraxReadType>();
    type->moduleId = "PROBE0001 ";
    type->deviceType = " DP/2/S     ";
    type->version = "V1.2 ";
    type->unitsText = "mm      ";
    type->countsPerUnit = 8192.0;
    type->readFormat = 2;
    type->readCommand = 2;
    type->generation = eGeneration::Kyrax3;
    type->moduleType = eModuleType::DP;
    return type;
}

TEST(ModuleBase, FreshModuleHasTheDefaults)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config, probeFormat());

    // A fresh base module has remap index -1, an empty name, no speeds, no abilities and status 0.
    // It holds difference and buffered companions, with buffering at 40 KTUs. Asking for readburst
    // data before any readburst throws.
    EXPECT_EQ(module->RemapIndex(), -1);
    EXPECT_EQ(module->ModuleName(), "");
    EXPECT_TRUE(module->AvailableSpeeds().empty());
    for (eNetSpeed speed : {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh})
        EXPECT_FALSE(module->SpeedAvailable(speed));
    EXPECT_FALSE(module->ReadburstCapable() || module->BufferedCapable() || module->DynamicCapable() ||
                 module->Dynamic2Capable() || module->HotSwapCapable() || module->BufferedMasterCapable() ||
                 module->DynamicMasterCapable() || module->GetStatusCapable());
    EXPECT_FALSE(module->DifferenceModeCapable());
    EXPECT_FALSE(module->DynamicRangeMarkers());
    EXPECT_EQ(module->ModuleStatus()->Status(), 0);
    EXPECT_EQ(module->ModuleStatus()->ErrorCode(), eKyraxErrors(0));
    ASSERT_NE(module->Difference(), nullptr);
    ASSERT_NE(module->Buffered(), nullptr);
    EXPECT_FALSE(module->Difference()->Enabled());
    EXPECT_EQ(module->Buffered()->KTUs(), 40);
    EXPECT_EQ(refusalOf([&] { module->LastReadburst_Error(); }), "No readburst data available.");
    EXPECT_EQ(refusalOf([&] { module->LastReadburst_InCounts(); }), "No readburst data available.");
    EXPECT_EQ(refusalOf([&] { module->LastReadburst_InUnitsOfMeasure(); }), "No readburst data available.");
}

TEST(ModuleBase, TextsAreTrimmedButTheIdentityIsKeptWhole)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config, probeFormat());
    module->setModuleName("bore gauge");
    module->setRemapIndex(4);

    // ModuleID keeps its trailing space. The device type, version and units lose both leading and
    // trailing spaces.
    EXPECT_EQ(module->ModuleID(), "PROBE0001 ");
    EXPECT_EQ(module->DeviceType(), "DP/2/S");
    EXPECT_EQ(module->Version(), "V1.2");
    EXPECT_EQ(module->UnitsOfMeasure(), "mm");
    EXPECT_EQ(module->ModuleName(), "bore gauge");
    EXPECT_EQ(module->RemapIndex(), 4);
    EXPECT_EQ(module->CPUOM(), 8192.0);
    EXPECT_EQ(module->ModuleType(), eModuleType::DP);
    EXPECT_EQ(module->KyraxGeneration(), eGeneration::Kyrax3);
}

TEST(ModuleBase, DynamicMasterIsRefusedWithATextByTheBase)
{
    NetworkConfiguration config;
    auto module = moduleOn<KyraxModule>(config, probeFormat());
    // The base returns refusal texts, each ending in a newline, instead of throwing. Clearing a
    // master that was never set does not throw.
    EXPECT_EQ(module->SetupDynamicMaster(1, 2, eDynamicRate::Rate1K),
              "Unexpected error: Attempt to setup a dynamic master on a module that is not dynamic master "
              "capable.\n");
    EXPECT_EQ(module->ValidateDynamicMaster(), "This module is not dynamic capable.\n");
    EXPECT_NO_THROW(module->ClearDynamicMaster());
}

TEST(ModuleBase, KindsStartWithTheirOwnStatusAndAbilities)
{
    NetworkConfiguration config;
    auto probe = moduleOn<KyraxModuleDP>(config, probeFormat());
    // Both kinds start at status 0x0800. Only the DP kind is difference capable and has range
    // markers, and it starts at 16-sample averaging.
    EXPECT_EQ(probe->ModuleStatus()->Status(), 0x0800);
    EXPECT_TRUE(probe->DifferenceModeCapable());
    EXPECT_EQ(probe->Difference()->DifferenceMode(), eDifferenceMode::Mode1);
    EXPECT_TRUE(probe->DynamicRangeMarkers());
    EXPECT_EQ(probe->Averaging(), eAveraging::average16);

    auto input = moduleOn<KyraxModuleDIM>(config, probeFormat());
    EXPECT_EQ(input->ModuleStatus()->Status(), 0x0800);
    EXPECT_EQ(input->ReadMode(), eDimReadMode::ReadContinuous);
    EXPECT_FALSE(input->DifferenceModeCapable());
    EXPECT_FALSE(input->DynamicRangeMarkers());
}

TEST(ModuleBase, ReadingIsRefusedWhileAnotherOperationOwnsTheNetwork)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto module = moduleOn<KyraxModuleDP>(config, probeFormat());
    // In each of the four busy states, both read forms are refused before anything is sent.
    for (eOperationState state : {eOperationState::Notifying, eOperationState::NotifyEnding,
                                  eOperationState::BufferedActive, eOperationState::DynamicActive}) {
        config.OperationState = state;
        EXPECT_EQ(refusalOf([&] { module->ReadingInCounts(); }),
                  "Cannot perform an kyrax read during an kyrax operation")
            << int(state);
        EXPECT_EQ(refusalOf([&] { module->ReadingInUnits(); }),
                  "Cannot perform an kyrax read during an kyrax operation");
    }
    config.OperationState = eOperationState::Idle;
    // Difference mode is enabled while the network is idle, because enabling is refused once
    // DifferenceActive is set. The read then gets the difference message.
    module->Difference()->setEnabled(true);
    config.OperationState = eOperationState::DifferenceActive;
    EXPECT_EQ(refusalOf([&] { module->ReadingInCounts(); }),
              "Cannot perform an kyrax read during an kyrax difference operation");
    EXPECT_TRUE(bus.sent.empty());
}

TEST(ModuleBase, ModuleThatCannotBeReadSaysSo)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto format = probeFormat();
    // A readCommand of 0 makes the read throw without sending anything.
    format->readCommand = 0;
    auto module = moduleOn<KyraxModule>(config, std::move(format));

    EXPECT_EQ(refusalOf([&] { module->ReadingInCounts(); }), "Internal Error: Unknown Read Type");
    EXPECT_TRUE(bus.sent.empty());
}

TEST(ModuleStatus, RefreshNeedsTheAbilityAndAGoodAnswer)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto module = moduleOn<KyraxModuleDIM>(config, probeFormat());

    // The DIM kind starts without the GetStatus ability and refuses before sending.
    EXPECT_EQ(refusalOf([&] { module->ModuleStatus()->UpdateStatus(); }), "This module is not GetStatus capable");
    EXPECT_TRUE(bus.sent.empty());

    // A network grants the ability to every module but the oldest digital I/O.
    KyraxNetwork network(0, "grants");
    network.setModuleCapabilities(module.get());
    ASSERT_TRUE(module->GetStatusCapable());

    // When there is no 'G' answer, the error text is built from description 255, and the status
    // stays at 0x0800.
    EXPECT_EQ(refusalOf([&] { module->ModuleStatus()->UpdateStatus(); }),
              "Get status error - " + GetErrorDescriptionInternal(255));
    EXPECT_EQ(module->ModuleStatus()->Status(), 0x0800);

    // Bytes 2-3 form the little-endian status 0x1234. Byte 1 is joined to 0x2100 to make the error
    // code 0x2113.
    bus.answers['G'] = {'G', 0x13, 0x34, 0x12};
    module->ModuleStatus()->UpdateStatus();
    EXPECT_EQ(module->ModuleStatus()->Status(), 0x1234);
    EXPECT_EQ(int(module->ModuleStatus()->ErrorCode()), 0x2113);
    EXPECT_EQ(module->ModuleStatus()->ErrorString(), GetErrorDescriptionInternal(0x2113));
}

// The averaging a newer probe keeps in its memory is taken only from a
// well-formed answer naming an averaging a probe can have.
TEST(ProbeAveraging, DefaultComesFromAWellFormedMemoryAnswerOnly)
{
    struct Case {
        const char* name;
        Bytes answer;
        eAveraging expected;
    };
    // The two value bytes are little-endian, so 00 01 is 256. A wrong letter, a short answer, a
    // value of 3, an erased 0xFFFF or no answer all leave the default of 16.
    const std::vector<Case> cases = {
        {"stored 64", {'M', 64, 0}, eAveraging::average64},
        {"stored 256", {'M', 0x00, 0x01}, eAveraging::average256},
        {"not a memory answer", {'X', 64, 0}, eAveraging::average16},
        {"cut short", {'M', 64}, eAveraging::average16},
        {"no averaging a probe has", {'M', 3, 0}, eAveraging::average16},
        {"erased memory", {'M', 0xFF, 0xFF}, eAveraging::average16},
        {"no answer", {}, eAveraging::average16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkConfiguration config;
        FakeBus& bus = installFakeBus(config);
        bus.answers['M'] = c.answer;
        auto probe = moduleOn<KyraxModuleDP>(config, probeFormat());

        probe->readDefaultAveraging();

        EXPECT_EQ(probe->Averaging(), c.expected);
        // One memory read of 2 bytes at 0x0801F076 (bytes 6-9, then the count).
        ASSERT_EQ(bus.sent.size(), 1u);
        ASSERT_EQ(bus.sent[0].size(), 12u);
        EXPECT_EQ(bus.sent[0][0], 'M');
        EXPECT_EQ(Bytes(bus.sent[0].begin() + 6, bus.sent[0].end()), (Bytes{0x76, 0xF0, 0x01, 0x08, 2, 0}));
    }
}

TEST(ProbeAveraging, OldFormatProbeIsNotAsked)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto format = probeFormat();
    // An old-format probe keeps the default and sends no memory read at all.
    format->oldFormat = true;
    auto probe = moduleOn<KyraxModuleDP>(config, std::move(format));

    probe->readDefaultAveraging();

    EXPECT_EQ(probe->Averaging(), eAveraging::average16);
    EXPECT_TRUE(bus.sent.empty());
}

TEST(ProbeAveraging, RefusalCarriesTheModulesCode)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto probe = moduleOn<KyraxModuleDP>(config, probeFormat());
    // The refusal code 0x0C is carried into the exception as 0x210C, together with its
    // description.
    bus.answers['V'] = {'!', 0x0C};

    try {
        probe->setAveraging(eAveraging::average4);
        FAIL() << "a refused averaging is thrown";
    } catch (const KyraxException& e) {
        EXPECT_EQ(e.ErrorCode, 0x210C);
        EXPECT_EQ(e.ErrorMessage, GetErrorDescriptionInternal(0x210C));
    }
    EXPECT_EQ(probe->Averaging(), eAveraging::average16);
    // Averaging goes out as 'V' with parameter 50 and value 4. The stored averaging stays at 16
    // until the module accepts.
    EXPECT_EQ(bus.sent.back(), (Bytes{'V', 1, 50, 0, 4, 0}));

    bus.answers['V'] = {'V', 0};
    probe->setAveraging(eAveraging::average4);
    EXPECT_EQ(probe->Averaging(), eAveraging::average4);
}

TEST(ProbeResolution, AnyAcceptedResolutionOtherThan16Or18BitsIs14Bits)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    bus.answers['V'] = {'V', 0};
    auto probe = moduleOn<KyraxModuleDP>(config, probeFormat());

    // For 18 bits, fullScaleCounts is 2^18, which is 262144.
    probe->setResolution(eResolution::res18Bit);
    EXPECT_EQ(probe->Resolution(), eResolution::res18Bit);
    EXPECT_EQ(probe->ReadType()->fullScaleCounts, 262144);
    // resNone is accepted by the module and stored as 14 bits: factor 1 and 16384 counts. It is
    // sent as value 0 with parameter 51.
    probe->setResolution(eResolution::resNone);
    EXPECT_EQ(probe->ReadType()->resolutionFactor, 1);
    EXPECT_EQ(probe->Resolution(), eResolution::res14Bit);
    EXPECT_EQ(probe->ReadType()->fullScaleCounts, 16384);
    EXPECT_EQ(bus.sent.back(), (Bytes{'V', 1, 51, 0, 0, 0}));

    // A factor of 2 maps to no resolution when read back.
    probe->ReadType()->resolutionFactor = 2;
    EXPECT_EQ(probe->Resolution(), eResolution::resNone);
}

TEST(InputInfo, UpdateInfoNeedsBothAnswers)
{
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto input = moduleOn<KyraxModuleDIM>(config, probeFormat());

    // If identify fails, the get-info letter 'B' is never sent.
    EXPECT_EQ(refusalOf([&] { input->UpdateInfo(); }), "Unable To Update Info.");
    EXPECT_EQ(bus.letters(), "I") << "get-info is not asked after a failed identify";

    // The identify answer is 'I', then the 10-character identity, the 12-character padded device
    // type and the version, then two zero bytes.
    Bytes identify{'I'};
    for (char c : std::string("DIMNEW0001DIM/TTL     V2.00"))
        identify.push_back((unsigned char)c);
    identify.insert(identify.end(), {0, 0});
    bus.answers['I'] = identify;
    bus.sent.clear();
    // Identify succeeds but get-info has no answer, so the update is refused and the old format
    // stays in place.
    EXPECT_EQ(refusalOf([&] { input->UpdateInfo(); }), "Unable To Update Info.");
    EXPECT_EQ(bus.letters(), "IB");
    EXPECT_EQ(input->ModuleID(), "PROBE0001 ") << "a failed update leaves the format as it was";

    // Type "DIM", firmware 150, new-format text: 16384 counts per mm.
    Bytes info{'B', 'D', 'I', 'M', ' ', 150, 0, 0, 0};
    // The text after the 9 header bytes must be exactly 32 bytes, and the ASSERT guards its
    // length.
    const std::string text = std::string(" ") + "mm    " + "16384   " + "0     " + "3" + "2" + " " + "00" + "  " +
                             "00" + "01";
    ASSERT_EQ(text.size(), 32u);
    for (char c : text)
        info.push_back((unsigned char)c);
    bus.answers['B'] = info;
    input->UpdateInfo();
    // Once both answers succeed, the identity and trimmed device type come from identify, and the
    // counts per unit come from the info text.
    EXPECT_EQ(input->ModuleID(), "DIMNEW0001");
    EXPECT_EQ(input->DeviceType(), "DIM/TTL");
    EXPECT_EQ(input->ReadType()->legacyModule, 0);
    EXPECT_EQ(input->ModuleType(), eModuleType::DIM);
    EXPECT_EQ(input->KyraxGeneration(), eGeneration::Kyrax3);
    EXPECT_EQ(input->CPUOM(), 16384.0);
}

// A module that takes its address but cannot be identified would stay on
// the list without an identity: it gives the address back and is not added.
TEST(AddModule, ModuleThatCannotBeIdentifiedIsNotAdded)
{
    KyraxNetwork network(0, "scripted");
    NetworkConfiguration& config = *network.Configuration();
    FakeBus& bus = installFakeBus(config);
    config.Connected = true;
    config.MaxModules = 200;
    // 'S' is answered and no 'I' answer is set, so identify fails. The last packet is 'C' with 1,
    // and AddModuleInternal returns 255.
    bus.answers['S'] = {'S', 1};
    bus.answers['C'] = {'C', 0};

    EXPECT_EQ(network.AddModuleInternal("SILENTID01", ""), 255);

    EXPECT_EQ(network.ModuleCount(), 0);
    EXPECT_EQ(bus.letters(), "SIC");
    EXPECT_EQ(bus.sent.back(), (Bytes{'C', 1}));
    // AddModule turns the same failure into a throw that names the identity.
    EXPECT_EQ(refusalOf([&] { network.AddModule("SILENTID01", ""); }),
              "Module Identity SILENTID01. Unable to add module.");
    config.Connected = false;
}

} // namespace
