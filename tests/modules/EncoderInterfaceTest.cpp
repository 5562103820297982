// The encoder interface modules' settings, their dynamic master set-up and
// validation, and an External dynamic collection paced by one, against
// simulated modules on an Ethernet controller.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxDynamic.h"
#include "KyraxDynamicData.h"
#include "KyraxModuleEIM.h"
#include "KyraxModuleLEIM.h"
#include "ModuleBuffered.h"
#include "SavedElements.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

using ModeList = std::vector<std::pair<int, int>>;

// The (code, value) of every set-mode command the host sent, in order.
ModeList setModesSent(const kyraxsim::ControllerHandle& controller)
{
    // Same decoding as in DigitalIOTest: code and value are each two little-endian bytes, and
    // payloads shorter than six bytes are skipped.
    ModeList sent;
    for (const Bytes& p : payloadsOf(controller, "V"))
        if (p.size() >= 6)
            sent.emplace_back(p[2] | (p[3] << 8), p[4] | (p[5] << 8));
    return sent;
}

// The simulated EIM counts its hold-off in 16 bits and refuses the high
// half (code 79) as not valid for its mode; the LEIM takes it.
class EncoderInterface : public ::testing::Test {
protected:
    // The EIM is module 0 and the LEIM is module 1; most tests send to the EIM and use the LEIM
    // for failure paths.
    EncoderInterface()
        : s(ethernetController({moduleSpec(ModuleKind::EIM, "ENCINT0001"), moduleSpec(ModuleKind::LEIM, "ENCINT0002")}))
    {
        s.findModules();
        eim = dynamic_cast<KyraxModuleEIM*>(s.network->GetModule(0));
        leim = dynamic_cast<KyraxModuleLEIM*>(s.network->GetModule(1));
    }
    void SetUp() override { ASSERT_TRUE(eim && leim); }

    SimulatedNetwork s;
    KyraxModuleEIM* eim = nullptr;
    KyraxModuleLEIM* leim = nullptr;
};

// One setting, described by how to apply it, read it back and see it on the module, the set-mode
// code and value it must send, and the text of its failure.
struct SettingCase {
    const char* name;
    std::function<void(KyraxModuleEIM&)> apply;
    std::function<int(KyraxModuleEIM&)> stored;
    std::function<int(const kyraxsim::ModuleState&)> onModule;
    int code;
    int value;
    const char* failure;
};

class EncoderInterfaceSetting : public EncoderInterface, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(EncoderInterfaceSetting, IsSentAndStoredOrRefusedWithItsText)
{
    const SettingCase& c = GetParam();
    c.apply(*eim);
    EXPECT_EQ(setModesSent(s.controller()), (ModeList{{c.code, c.value}}));
    EXPECT_EQ(c.stored(*eim), c.value);
    EXPECT_EQ(c.onModule(s.module("ENCINT0001").state()), c.value);

    // Neither a failed exchange nor the module's refusal changes what is
    // stored.
    s.controller().faults().controllerStatusNext(0x31);
    EXPECT_EQ(refusalOf([&] { c.apply(*leim); }), c.failure);
    s.module("ENCINT0002").refuseSetMode(c.code, 0x3F);
    EXPECT_EQ(refusalOf([&] { c.apply(*leim); }), c.failure);
    // Both failures left the LEIM's stored value at 0.
    EXPECT_EQ(c.stored(*leim), 0);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Settings, EncoderInterfaceSetting,
    ::testing::Values(
        SettingCase{"InterfaceType", [](KyraxModuleEIM& m) { m.setEimInterfaceType(eEncoderInterfaceType::SingleEnded); },
                    [](KyraxModuleEIM& m) { return int(m.EimInterfaceType()); },
                    [](const kyraxsim::ModuleState& st) { return st.interfaceType; }, 70, 1,
                    "Unable to set interface type"},
        SettingCase{"QuadratureMode", [](KyraxModuleEIM& m) { m.setQuadratureMode(eQuadratureMode::quadX4); },
                    [](KyraxModuleEIM& m) { return int(m.QuadratureMode()); },
                    [](const kyraxsim::ModuleState& st) { return st.quadratureMode; }, 71, 2,
                    "Unable to set quadrature mode type"},
        SettingCase{"RefAction", [](KyraxModuleEIM& m) { m.setRefAction(eRefAction::ContinuousPreset); },
                    [](KyraxModuleEIM& m) { return int(m.RefAction()); },
                    [](const kyraxsim::ModuleState& st) { return st.refAction; }, 75, 2, "Unable to set ref action"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderInterface, PresetFailsOnlyOnTheExchange)
{
    eim->setPresetInCounts(-2);
    // -2 travels in two's complement as four little-endian bytes: 0xFE, 0xFF, 0xFF, 0xFF.
    EXPECT_EQ(payloadsOf(s.controller(), "P"), (std::vector<Bytes>{{'P', 1, 0xFE, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(eim->PresetInCounts(), -2);
    EXPECT_EQ(eim->ReadingInCounts(), -2);
    EXPECT_EQ(eim->ReferenceOffsetCounts(), 0);
    s.controller().faults().controllerStatusNext(0x31);
    EXPECT_EQ(refusalOf([&] { eim->setPresetInCounts(9); }), "Unable to set preset.");
    // A failed exchange leaves the earlier -2 in place.
    EXPECT_EQ(eim->PresetInCounts(), -2);
}

struct MasterCase {
    const char* name;
    bool onLeim; // the LEIM takes code 79, the EIM does not
    eDynamicMasterMode mode;
    int holdOff;
    int moduleCount;
    int collectionSize;
    eDynamicRate rate;
    ModeList sent;
};

class MasterSetup : public EncoderInterface, public ::testing::WithParamInterface<MasterCase> {};

TEST_P(MasterSetup, SendsTheCodesOfItsMode)
{
    const MasterCase& c = GetParam();
    // HoldOff cases run on the LEIM because the EIM refuses code 79.
    KyraxModuleEIM& m = c.onLeim ? *leim : *eim;
    m.setTxSync(-3);
    m.setHoldOff(c.holdOff);
    m.setDynamicMasterMode(c.mode);
    EXPECT_EQ(m.SetupDynamicMaster(c.moduleCount, c.collectionSize, c.rate), "");
    // Worked examples from the cases: Rate1K with size 20000 gives 80000, which is 0x13880, so
    // code 65 carries 0x3880 and code 64 carries 1. HoldOff -2 sends 0xFFFE on 78 and 0xFFFF on
    // 79, and only HoldOff sends 79. Reset and Preset send 78 before 75, with 75 carrying 5 and 6
    // respectively. Size 0 is sent as 0xFFFF, unscaled.
    EXPECT_EQ(setModesSent(s.controller()), c.sent);
}

// TxSync -3 travels as 0xFFFD; sizes and hold-offs as their 16-bit halves.
INSTANTIATE_TEST_SUITE_P(
    Modes, MasterSetup,
    ::testing::Values(
        MasterCase{"InstantUntilStoppedIsNotMultiplied", false, eDynamicMasterMode::Instant, 0, 2, 0,
                   eDynamicRate::Rate1K,
                   {{65, 0xFFFF}, {64, 0xFFFF}, {66, 2}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFFD}}},
        MasterCase{"Rate2KDoublesTheSize", false, eDynamicMasterMode::Instant, 0, 3, 1000,
                   eDynamicRate::Rate2K,
                   {{65, 2000}, {64, 0}, {66, 3}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFFD}}},
        MasterCase{"Rate1KQuadruplesTheSize", false, eDynamicMasterMode::Instant, 0, 1, 20000,
                   eDynamicRate::Rate1K,
                   {{65, 80000 & 0xFFFF}, {64, 1}, {66, 1}, {67, 0}, {75, 0}, {78, 0}, {76, 0xFFFD}}},
        MasterCase{"HoldOffOnAModuleWith79", true, eDynamicMasterMode::HoldOff, -2, 2, 500,
                   eDynamicRate::Rate4K,
                   {{65, 500}, {64, 0}, {66, 2}, {67, 0}, {75, 0}, {78, 0xFFFE}, {79, 0xFFFF}, {76, 0xFFFD}}},
        MasterCase{"Reset", false, eDynamicMasterMode::Refaction_Reset, 0, 2, 10,
                   eDynamicRate::Dynamic2Custom,
                   {{65, 10}, {64, 0}, {66, 2}, {67, 1}, {78, 0}, {75, 5}, {76, 0xFFFD}}},
        MasterCase{"Preset", false, eDynamicMasterMode::Refaction_Preset, 0, 2, 10,
                   eDynamicRate::Rate4K, {{65, 10}, {64, 0}, {66, 2}, {67, 0}, {78, 0}, {75, 6}, {76, 0xFFFD}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MasterFailureCase {
    const char* name;
    eDynamicMasterMode mode;
    std::vector<int> refused; // codes the LEIM refuses
    std::string text;
};

class MasterSetupFailure : public EncoderInterface, public ::testing::WithParamInterface<MasterFailureCase> {};

TEST_P(MasterSetupFailure, ReportsEveryRefusedCodeAndStillSendsTheRest)
{
    const MasterFailureCase& c = GetParam();
    for (const int code : c.refused)
        s.module("ENCINT0002").refuseSetMode(code, 0x3F);
    leim->setTxSync(10);
    leim->setHoldOff(100);
    leim->setDynamicMasterMode(c.mode);
    EXPECT_EQ(leim->SetupDynamicMaster(2, 100, eDynamicRate::Rate4K), c.text);
    // Every command is still sent after a refusal: 8 in HoldOff mode, because of code 79, and 7
    // otherwise.
    EXPECT_EQ(setModesSent(s.controller()).size(), c.mode == eDynamicMasterMode::HoldOff ? 8u : 7u);
}

// The text follows send order, as in ResetOrder, where 78's holdoff line comes before 75's
// reference-action line. Refusing both size halves still gives one line.
INSTANTIATE_TEST_SUITE_P(
    Texts, MasterSetupFailure,
    ::testing::Values(
        MasterFailureCase{"SizeLow", eDynamicMasterMode::Instant, {65},
                          "Master Module: Error setting module collection size.\n"},
        MasterFailureCase{"SizeBothHalvesOneLine", eDynamicMasterMode::Instant, {64, 65},
                          "Master Module: Error setting module collection size.\n"},
        MasterFailureCase{"ModulesAndMasterMode", eDynamicMasterMode::Instant, {66, 67},
                          "Master Module: Error setting number of modules.\nMaster Module: Error setting master mode.\n"},
        MasterFailureCase{"InstantAll", eDynamicMasterMode::Instant, {75, 78, 76},
                          "Dynamic Master: Error setting reference action.\nDynamic Master: Error setting holdoff "
                          "value.\nDynamic Master: Error setting TxSync value.\n"},
        MasterFailureCase{"HoldOffHighHalf", eDynamicMasterMode::HoldOff, {79},
                          "Dynamic Master: Error setting holdoff value.\n"},
        MasterFailureCase{"ResetOrder", eDynamicMasterMode::Refaction_Reset, {75, 78},
                          "Dynamic Master: Error setting holdoff value.\nDynamic Master: Error setting reference "
                          "action.\n"},
        MasterFailureCase{"PresetTxSync", eDynamicMasterMode::Refaction_Preset, {76},
                          "Dynamic Master: Error setting TxSync value.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The module's own refusal reaches the host whole only over USB: the serial
// and socket controllers turn it into a failed exchange.
TEST(EncoderInterfaceOverUsb, HoldOffHighHalfNotValidIsNoFailure)
{
    // Over USB the module's own refusal reaches the host intact rather than as a failed exchange.
    SimulatedNetwork usb(usbController({moduleSpec(ModuleKind::EIM, "ENCINT0001")}));
    usb.findModules();
    auto* eim = dynamic_cast<KyraxModuleEIM*>(usb.network->GetModule(0));
    ASSERT_NE(eim, nullptr);
    eim->setTxSync(10);
    eim->setHoldOff(70000);
    eim->setDynamicMasterMode(eDynamicMasterMode::HoldOff);
    // Hold-off 70000 is 0x11170, split into 4464 (low) and 1 (high). Size -1 is sent as 0xFFFF in
    // both halves, and the custom rate sets 67 to 1.
    EXPECT_EQ(eim->SetupDynamicMaster(2, -1, eDynamicRate::Dynamic2Custom), "");
    EXPECT_EQ(setModesSent(usb.controller()),
              (ModeList{{65, 0xFFFF}, {64, 0xFFFF}, {66, 2}, {67, 1}, {75, 0}, {78, 4464}, {79, 1}, {76, 10}}));
    EXPECT_EQ(usb.module("ENCINT0001").state().holdOff, 4464u) << "the module kept only the low half";

    // Any other refusal of the high half is one.
    usb.module("ENCINT0001").refuseSetMode(79, 0x3F);
    // DynamicSetupHoldoff can be called on its own and returns only the hold-off line.
    EXPECT_EQ(eim->DynamicSetupHoldoff(), "Dynamic Master: Error setting holdoff value.\n");
}

TEST_F(EncoderInterface, NotAMasterSendsTheCommonCodesAndSaysSo)
{
    eim->setTxSync(10);
    // The EIM's mode was never set, so it is not a master; the four common codes go out, then the
    // text.
    EXPECT_EQ(eim->SetupDynamicMaster(2, 0, eDynamicRate::Rate4K),
              "Unexpected Error: Invalid Master Mode at KyraxModuleEIM::SetupDynamicMaster.\n");
    EXPECT_EQ(setModesSent(s.controller()), (ModeList{{65, 0xFFFF}, {64, 0xFFFF}, {66, 2}, {67, 0}}));
}

struct ValidationCase {
    const char* name;
    bool leimModule; // the LEIM is not a dynamic master
    short txSync;
    eDynamicMasterMode mode;
    int holdOff;
    const char* text;
};

class MasterValidation : public EncoderInterface, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(MasterValidation, ListsEveryProblem)
{
    const ValidationCase& c = GetParam();
    KyraxModuleEIM& m = c.leimModule ? *leim : *eim;
    m.setTxSync(c.txSync);
    m.setHoldOff(c.holdOff);
    m.setDynamicMasterMode(c.mode);
    // HoldOff also needs a non-zero hold-off, while a negative TxSync such as -1 passes; the LEIM
    // adds the "not capable" line first.
    EXPECT_EQ(m.ValidateDynamicMaster(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MasterValidation,
    ::testing::Values(
        ValidationCase{"InstantReady", false, 10, eDynamicMasterMode::Instant, 0, ""},
        ValidationCase{"ResetReady", false, -1, eDynamicMasterMode::Refaction_Reset, 0, ""},
        ValidationCase{"HoldOffReady", false, 10, eDynamicMasterMode::HoldOff, 5, ""},
        ValidationCase{"HoldOffWithoutValue", false, 10, eDynamicMasterMode::HoldOff, 0,
                       "No EIM Holdoff value has been set.\n"},
        ValidationCase{"NotMaster", false, 10, eDynamicMasterMode::NotMaster, 0,
                       "Module not set up as dynamic master.\n"},
        ValidationCase{"Everything", true, 0, eDynamicMasterMode::NotMaster, 0,
                       "Module is not dynamic master capable.\nNo Dynamic Master Sync value has been "
                       "set.\nModule not set up as dynamic master.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EncoderInterface, ClearingTheMasterTurnsTheReferenceActionOff)
{
    eim->setRefAction(eRefAction::Reset);
    eim->setDynamicMasterMode(eDynamicMasterMode::Refaction_Reset);
    s.controller().clearTrace();
    s.module("ENCINT0001").refuseSetMode(75, 0x3F);
    eim->ClearDynamicMaster();
    // Code 75 with value 0 is still sent once, even though the module refuses it.
    EXPECT_EQ(setModesSent(s.controller()), (ModeList{{75, 0}}));
    EXPECT_EQ(eim->RefAction(), eRefAction::None);
    // The reference action is forgotten locally despite the refusal, while the master mode is left
    // unchanged.
    EXPECT_EQ(eim->DynamicMasterMode(), eDynamicMasterMode::Refaction_Reset);
}

TEST_F(EncoderInterface, SavedSettingsLoadIntoAnotherModule)
{
    eim->setEimInterfaceType(eEncoderInterfaceType::SingleEnded);
    eim->setQuadratureMode(eQuadratureMode::CountAB);
    eim->setRefAction(eRefAction::ContinuousReset);
    eim->setTxSample(21);
    eim->setTxSync(-7);
    eim->setHoldOff(70000);
    eim->setPresetInCounts(55);
    eim->setDynamicMasterMode(eDynamicMasterMode::HoldOff);

    const std::map<std::string, std::string> saved = savedElements(*eim);
    EXPECT_EQ(saved.at("EIM_INTERFACE_TYPE"), "SingleEnded");
    EXPECT_EQ(saved.at("QUADRATUREMODE"), "CountAB");
    EXPECT_EQ(saved.at("TXSAMPLE"), "21");
    EXPECT_EQ(saved.at("TXSYNC"), "-7");
    // The hold-off is saved whole, not as the 16-bit halves sent to the module.
    EXPECT_EQ(saved.at("HOLDOFF"), "70000");
    EXPECT_EQ(saved.at("REFACTION"), "ContinuousReset");
    EXPECT_EQ(saved.count("MODULE_IDENTITY"), 1u) << "the base keys come first";

    // Loading into the LEIM uses the same keys the EIM saved.
    leim->LoadXML(saved);
    EXPECT_EQ(leim->EimInterfaceType(), eEncoderInterfaceType::SingleEnded);
    EXPECT_EQ(leim->QuadratureMode(), eQuadratureMode::CountAB);
    EXPECT_EQ(leim->RefAction(), eRefAction::ContinuousReset);
    EXPECT_EQ(leim->TxSample(), 21);
    EXPECT_EQ(leim->TxSync(), -7);
    EXPECT_EQ(leim->HoldOff(), 70000);
    // Neither the preset nor the master mode is part of the document.
    EXPECT_EQ(leim->PresetInCounts(), 0);
    EXPECT_EQ(leim->DynamicMasterMode(), eDynamicMasterMode::NotMaster);
}

TEST_F(EncoderInterface, DocumentKeysAreSentAndStoredAndBadOnesDropped)
{
    eim->LoadXML({{"EIM_INTERFACE_TYPE", "SingleEnded"},
                  {"QUADRATUREMODE", "NoSuchMode"},
                  {"TXSAMPLE", "12"},
                  {"TXSYNC", "-7"},
                  {"HOLDOFF", "70000"},
                  {"REFACTION", "Preset"}});
    EXPECT_EQ(eim->EimInterfaceType(), eEncoderInterfaceType::SingleEnded);
    // The unknown QUADRATUREMODE is dropped, so the mode stays at quadX1.
    EXPECT_EQ(eim->QuadratureMode(), eQuadratureMode::quadX1);
    EXPECT_EQ(eim->TxSample(), 12);
    EXPECT_EQ(eim->TxSync(), -7);
    EXPECT_EQ(eim->HoldOff(), 70000);
    EXPECT_EQ(eim->RefAction(), eRefAction::Preset);
    const kyraxsim::ModuleState module = s.module("ENCINT0001").state();
    EXPECT_EQ(module.interfaceType, 1);
    // Preset travels to the module as reference action 4, and SingleEnded travels as interface
    // type 1.
    EXPECT_EQ(module.refAction, 4);
    EXPECT_EQ(module.txSample, 12);
}

} // namespace
