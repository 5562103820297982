// Finding modules: by identify at the next free address, by ping, and by the
// identity the caller knows; the module object each kind becomes and the
// abilities it is given; the refusals; the speed discipline.
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "KyraxModuleAGM.h"
#include "KyraxModuleAIM.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDIOM.h"
#include "KyraxModuleDIOM2.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleEIM.h"
#include "KyraxModuleLE.h"
#include "KyraxModuleLEIM.h"
#include "KyraxModuleLT.h"
#include "KyraxModuleLTA.h"
#include "KyraxModuleLTH.h"
#include "KyraxModuleWCM.h"

#include <typeinfo>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Collects the identity of each module in the network's list, in list order, so one assertion can
// compare the whole list against an expected vector. An empty network gives an empty vector.
std::vector<std::string> identitiesOn(KyraxNetwork& network)
{
    std::vector<std::string> ids;
    // ModuleCount returns int while GetModule takes unsigned, hence the int counter and the cast
    // on the next line.
    for (int i = 0; i < network.ModuleCount(); ++i)
        ids.push_back(network.GetModule(unsigned(i))->ModuleID());
    return ids;
}

TEST(Discovery, FindHotswappedAddsTheModulesThatAnswerAtTheNextAddresses)
{
    // The three modules share one Ethernet controller and are answered in the order listed, so DP,
    // DIM and LE are expected at list indexes 0, 1 and 2.
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DP00000001"),
                                           moduleSpec(ModuleKind::DIM, "DIM0000002"),
                                           moduleSpec(ModuleKind::LE, "LE00000003")}));
    ASSERT_TRUE(s.network->IsConnected());
    // Gives the simulated modules addresses 1 to 3 without the library knowing of them, which is
    // the state FindHotswapped expects to find.
    s.addressModules();

    // The return value counts only the modules this call added, not the total on the network.
    EXPECT_EQ(s.network->FindHotswapped(), 3);

    EXPECT_EQ(identitiesOn(*s.network), (std::vector<std::string>{"DP00000001", "DIM0000002", "LE00000003"}));
    EXPECT_EQ(s.network->GetModule(0)->ModuleType(), eModuleType::DP);
    EXPECT_EQ(s.network->GetModule(1)->ModuleType(), eModuleType::DIM);
    EXPECT_EQ(s.network->GetModule(2)->ModuleType(), eModuleType::LE);
    // A module found by identify carries an empty name; only AddModule sets a name, as the naming
    // test below shows.
    EXPECT_EQ(s.network->GetModule(0)->ModuleName(), "");
    // Nothing new answers: nothing is added, and the probe of address 4 was
    // the only command.
    s.controller().clearTrace();
    EXPECT_EQ(s.network->FindHotswapped(), 0);
    // After three known modules the next free address is 4, and a single silent address ends the
    // search, so the trace holds exactly one payload: 'I' followed by address 4.
    EXPECT_EQ(payloadsOf(s.controller(), "ISIBM"), (std::vector<Bytes>{{'I', 4}}));
}

// Ping finds modules without an address, over Ethernet and over the serial
// line; each kind keeps its information format.
class PingDiscovery : public ::testing::TestWithParam<bool> {};

TEST_P(PingDiscovery, AddsEveryUnaddressedModuleWithDenseAddresses)
{
    // Of these four modules, none has an address. The new-format DP, the old-format DP and the
    // classic DP that never answers GetInfo differ only in how they report their information, and
    // the DIM checks that the right subclass is built.
    kyraxsim::ModuleSpec oldFormat = moduleSpec(ModuleKind::DP, "DPOLD00002");
    // Resetting info to an empty InfoFields makes the optional hold a value, which the -> access
    // on the next line needs.
    oldFormat.info = kyraxsim::InfoFields{};
    oldFormat.info->newFormat = false;
    kyraxsim::ModuleSpec classic = moduleSpec(ModuleKind::DP, "DPCLASSIC3");
    classic.answersGetInfo = false;
    std::vector<kyraxsim::ModuleSpec> modules{moduleSpec(ModuleKind::DP, "DPNEW00001"), oldFormat, classic,
                                              moduleSpec(ModuleKind::DIM, "DIM0000004")};
    // The parameter picks the transport: true runs over a serial controller, false over Ethernet,
    // and the same expectations must hold for both.
    SimulatedNetwork s(GetParam() ? serialController(modules) : ethernetController(modules));
    ASSERT_TRUE(s.network->IsConnected());

    EXPECT_EQ(s.network->Ping(), 4);

    ASSERT_EQ(s.network->ModuleCount(), 4);
    // Reads each address from the simulated module, looked up by identity, so the test sees what
    // the bus was told rather than what the library believes. Dense means list index i holds
    // address i + 1.
    for (int i = 0; i < 4; ++i) {
        KyraxModule* module = s.network->GetModule(unsigned(i));
        EXPECT_EQ(s.module(module->ModuleID()).address(), i + 1) << module->ModuleID();
    }
    KyraxModule* newProbe = s.network->GetModuleByID("DPNEW00001");
    KyraxModule* oldProbe = s.network->GetModuleByID("DPOLD00002");
    KyraxModule* classicProbe = s.network->GetModuleByID("DPCLASSIC3");
    ASSERT_TRUE(newProbe && oldProbe && classicProbe);
    EXPECT_FALSE(newProbe->ReadType()->oldFormat);
    // The generation follows the information answer: new format gives Kyrax3, old format Kyrax2_A,
    // and no answer at all gives Classic.
    EXPECT_EQ(newProbe->KyraxGeneration(), eGeneration::Kyrax3);
    EXPECT_EQ(oldProbe->KyraxGeneration(), eGeneration::Kyrax2_A);
    EXPECT_EQ(classicProbe->KyraxGeneration(), eGeneration::Classic);
    // A module that never answers GetInfo is also treated as old format.
    EXPECT_TRUE(classicProbe->ReadType()->oldFormat);
    // dynamic_cast succeeds only if the factory built the DIM subclass rather than the plain base
    // module.
    EXPECT_NE(dynamic_cast<KyraxModuleDIM*>(s.network->GetModuleByID("DIM0000004")), nullptr);
    // Every module was found once: a second search adds nothing.
    EXPECT_EQ(s.network->Ping(), 0);
}

// The name generator gives test names the readable suffixes Ethernet and Serial instead of 0 and
// 1.
INSTANTIATE_TEST_SUITE_P(EthernetAndSerial, PingDiscovery, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Ethernet"; });

TEST(Discovery, PingAnswerWithAWrongCheckWordIsNotAdded)
{
    kyraxsim::ModuleSpec probe = moduleSpec(ModuleKind::DP, "DPCHECK001");
    // With pingSlot 0 the module answers the first ping. By the layout in the comment below, the
    // bytes are numbered status 0, length 1, ':' 2, identity 3 to 12, and check-word high byte 13,
    // which is the byte spoilt.
    probe.pingSlot = 0;
    SimulatedNetwork s(ethernetController({probe}));
    s.controller().clearTrace();
    // Answer bytes: status, length, ":", 10 identity bytes, then the check
    // word high byte first; spoil its high byte.
    s.controller().faults().corruptNextByte(13, 0x40);

    // One module is still added: the spoilt answer is dropped, and a later clean answer leads to
    // the set-address.
    EXPECT_EQ(s.network->Ping(), 1);

    const std::vector<Bytes> sent = payloadsOf(s.controller(), ":S");
    // The three checks below show the order sent: two pings of ':' 0 0, then the set-address; a
    // spoilt answer that did lead to an address would put the set-address at index 1.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (Bytes{':', 0, 0}));
    EXPECT_EQ(sent[1], (Bytes{':', 0, 0})) << "the spoilt answer must not lead to an address";
    // Address 1 is the first of the dense range and is given only after a clean answer.
    EXPECT_EQ(sent[2], setAddressPayload("DPCHECK001", 1));
    EXPECT_EQ(identitiesOn(*s.network), (std::vector<std::string>{"DPCHECK001"}));
}

TEST(Discovery, AddModuleNamesTheModuleAndRefusesAnUnknownIdentity)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPNAMED001")}));
    // Starting at High lets the end of the test check that a refused AddModule returns the network
    // to its earlier speed.
    s.network->setNetSpeed(eNetSpeed::High);

    s.network->AddModule("DPNAMED001", "left gauge");
    ASSERT_EQ(s.network->ModuleCount(), 1);
    EXPECT_EQ(s.network->GetModule(0)->ModuleName(), "left gauge");
    // AddModule gives the found module the next address, here 1 on an empty network, and stores
    // the caller's name.
    EXPECT_EQ(s.module("DPNAMED001").address(), 1);

    try {
        s.network->AddModule("ABSENT0001", "");
        FAIL() << "an identity nobody answers to cannot be added";
    } catch (const std::runtime_error& e) {
        // EXPECT_STREQ compares the exact text, which includes the identity asked for; rewording
        // the library's message breaks this check.
        EXPECT_STREQ(e.what(), "Module Identity ABSENT0001. Unable to add module.");
    }
    EXPECT_EQ(s.network->ModuleCount(), 1);
    // The speed is restored before the refusal.
    EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
}

TEST(Discovery, DuplicateModuleIsRefusedAndLeavesTheNetworkAtLow)
{
    SimulatedNetwork s(ethernetController({moduleSpec(ModuleKind::DP, "DPTWICE001")}));
    s.network->AddModule("DPTWICE001", "");
    s.network->setNetSpeed(eNetSpeed::High);
    // Clearing the trace means the check below sees only what the second AddModule sent.
    s.controller().clearTrace();

    try {
        s.network->AddModule("DPTWICE001", "");
        FAIL() << "a module already on the network cannot be added again";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempting to add a duplicate module to the network");
    }
    EXPECT_EQ(s.network->ModuleCount(), 1);
    // The duplicate is refused before any payload the filter selects goes out.
    EXPECT_TRUE(payloadsOf(s.controller(), "SIB").empty());
    // Unlike the unknown-identity refusal above, this refusal leaves the network at Low even
    // though it was set to High.
    EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::Low);
}

TEST(Discovery, ModuleLimitOfTheControllerIsKeptByEveryWayOfAdding)
{
    kyraxsim::ControllerSpec spec = ethernetController(
        {moduleSpec(ModuleKind::DP, "DPLIMIT001"), moduleSpec(ModuleKind::DP, "DPLIMIT002"),
         moduleSpec(ModuleKind::DP, "DPLIMIT003")});
    // The controller reports its limit as text, and "L2" gives a limit of 2. With three modules
    // present, every way of adding stops at two.
    spec.moduleLimitText = "L2";
    SimulatedNetwork s(spec);
    ASSERT_EQ(s.network->MaximumAllowableNumberOfModules(), 2);
    s.addressModules();

    // Identify probes no further than the limit.
    EXPECT_EQ(s.network->FindHotswapped(), 2);
    EXPECT_EQ(s.network->ModuleCount(), 2);

    // The inner handler checks the message and then rethrows, so EXPECT_THROW still sees a
    // runtime_error; without the rethrow the outer check would fail.
    EXPECT_THROW(
        try { s.network->AddModule("DPLIMIT003", ""); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Network module limit exceeded.");
            throw;
        },
        std::runtime_error);

    // The third module loses its address: ping finds it, and stops there.
    s.module("DPLIMIT003").setAddress(0);
    // Ping reaches the third module because its address is now 0, then refuses with a different
    // text than AddModule uses.
    EXPECT_THROW(
        try { s.network->Ping(); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Module Limit Reached");
            throw;
        },
        std::runtime_error);
    // Neither refusal adds the third module.
    EXPECT_EQ(s.network->ModuleCount(), 2);
}

// The object each kind becomes. Kinds whose classes are not part of the
// library yet are served by the base module.
TEST(Discovery, FactoryMakesTheObjectOfEachKind)
{
    // Each case names the simulated kind, an identity unique on the bus, and the eModuleType the
    // library must report for it.
    struct Case {
        ModuleKind kind;
        const char* identity;
        eModuleType type;
    };
    const std::vector<Case> cases = {
        {ModuleKind::DP, "KIND00DP01", eModuleType::DP},       {ModuleKind::DIM, "KIND0DIM01", eModuleType::DIM},
        {ModuleKind::LE, "KIND00LE01", eModuleType::LE},       {ModuleKind::EIM, "KIND0EIM01", eModuleType::EIM},
        {ModuleKind::LEIM, "KINDLEIM01", eModuleType::LEIM},   {ModuleKind::DIOM, "KINDDIOM01", eModuleType::DIOM},
        {ModuleKind::DIO2, "KINDDIO201", eModuleType::DIO2},   {ModuleKind::AGM, "KIND0AGM01", eModuleType::AGM},
        {ModuleKind::AIM, "KIND0AIM01", eModuleType::AIM},     {ModuleKind::LT, "KIND00LT01", eModuleType::LT},
        {ModuleKind::LTH, "KIND0LTH01", eModuleType::LTH},     {ModuleKind::LTA, "KIND0LTA01", eModuleType::LTA},
        {ModuleKind::WCM, "KIND0WCM01", eModuleType::WCM},
    };
    std::vector<kyraxsim::ModuleSpec> modules;
    for (const Case& c : cases)
        modules.push_back(moduleSpec(c.kind, c.identity));
    SimulatedNetwork s(ethernetController(modules));
    s.addressModules();

    // Every kind must be found, so the return must equal the case count, 13.
    ASSERT_EQ(s.network->FindHotswapped(), int(cases.size()));

    for (const Case& c : cases) {
        KyraxModule* module = s.network->GetModuleByID(c.identity);
        ASSERT_NE(module, nullptr) << c.identity;
        EXPECT_EQ(module->ModuleType(), c.type) << c.identity;
        // typeid compares the exact dynamic type, so a subclass of the expected class fails here
        // where dynamic_cast would pass. Every listed case has its own branch; a kind added to the
        // table without a branch falls to the final else and must be the base KyraxModule.
        if (c.type == eModuleType::DP)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleDP)) << c.identity;
        else if (c.type == eModuleType::DIM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleDIM)) << c.identity;
        else if (c.type == eModuleType::DIOM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleDIOM)) << c.identity;
        else if (c.type == eModuleType::DIO2)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleDIOM2)) << c.identity;
        else if (c.type == eModuleType::AGM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleAGM)) << c.identity;
        else if (c.type == eModuleType::AIM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleAIM)) << c.identity;
        else if (c.type == eModuleType::LT)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleLT)) << c.identity;
        else if (c.type == eModuleType::LTA)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleLTA)) << c.identity;
        else if (c.type == eModuleType::LTH)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleLTH)) << c.identity;
        else if (c.type == eModuleType::LE)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleLE)) << c.identity;
        else if (c.type == eModuleType::EIM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleEIM)) << c.identity;
        else if (c.type == eModuleType::LEIM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleLEIM)) << c.identity;
        else if (c.type == eModuleType::WCM)
            EXPECT_EQ(typeid(*module), typeid(KyraxModuleWCM)) << c.identity;
        else
            EXPECT_EQ(typeid(*module), typeid(KyraxModule)) << c.identity;
    }
}

// The abilities a module is given, by generation, kind and format.
TEST(Discovery, CapabilitiesFollowGenerationKindAndFormat)
{
    // One row per module gives the expected generation, speed list and capability flags, plus the
    // number of DP resolutions. The single master flag stands for both the buffered-master and the
    // dynamic-master ability.
    struct Expected {
        const char* identity;
        eGeneration generation;
        std::vector<eNetSpeed> speeds;
        bool readburst, buffered, dynamic, dynamic2, hotSwap, master, getStatus;
        std::size_t resolutions;
    };
    using S = eNetSpeed;
    kyraxsim::ModuleSpec classic = moduleSpec(ModuleKind::DP, "CAPCLASSIC");
    // A DP that never answers GetInfo: its row expects Classic, Low only, and no resolutions.
    classic.answersGetInfo = false;
    kyraxsim::ModuleSpec noHotSwap = moduleSpec(ModuleKind::DP, "CAPNOSWAP1");
    // In the table this DP matches CAPDPGEN3A except that hotSwap is false.
    noHotSwap.deviceType = "940572-1";
    SimulatedNetwork s(ethernetController({
        moduleSpec(ModuleKind::DP, "CAPDPGEN3A", 0, 150),
        moduleSpec(ModuleKind::DP, "CAPDPGEN2B", 0, 120),
        moduleSpec(ModuleKind::DP, "CAPDPGEN2A", 0, 90),
        classic,
        noHotSwap,
        moduleSpec(ModuleKind::DIM, "CAPDIMGEN3", 0, 150),
        moduleSpec(ModuleKind::EIM, "CAPEIMGEN3", 0, 150),
        moduleSpec(ModuleKind::DIOM, "CAPDIOMG2B", 0, 120),
        moduleSpec(ModuleKind::DIO2, "CAPDIO2GN3", 0, 150),
    }));
    s.addressModules();
    ASSERT_EQ(s.network->FindHotswapped(), 9);

    const std::vector<Expected> expected = {
        {"CAPDPGEN3A", eGeneration::Kyrax3, {S::Low, S::High, S::UltraHigh}, true, true, true, true, true, false, true, 3},
        {"CAPDPGEN2B", eGeneration::Kyrax2_B, {S::Low, S::High}, false, false, true, false, false, false, true, 3},
        {"CAPDPGEN2A", eGeneration::Kyrax2_A, {S::Low, S::High}, false, false, true, false, false, false, true, 3},
        {"CAPCLASSIC", eGeneration::Classic, {S::Low}, false, false, false, false, false, false, true, 0},
        {"CAPNOSWAP1", eGeneration::Kyrax3, {S::Low, S::High, S::UltraHigh}, true, true, true, true, false, false, true, 3},
        {"CAPDIMGEN3", eGeneration::Kyrax3, {S::Low, S::High, S::UltraHigh}, true, false, false, true, true, false, true, 3},
        {"CAPEIMGEN3", eGeneration::Kyrax3, {S::Low, S::High, S::UltraHigh}, true, false, true, true, true, true, true, 3},
        {"CAPDIOMG2B", eGeneration::Kyrax2_B, {S::Low, S::High}, false, false, true, false, false, false, false, 3},
        {"CAPDIO2GN3", eGeneration::Kyrax3, {S::Low, S::High, S::UltraHigh}, true, true, true, true, true, true, true, 3},
    };
    for (const Expected& e : expected) {
        KyraxModule* m = s.network->GetModuleByID(e.identity);
        ASSERT_NE(m, nullptr) << e.identity;
        SCOPED_TRACE(e.identity);
        EXPECT_EQ(m->KyraxGeneration(), e.generation);
        EXPECT_EQ(m->AvailableSpeeds(), e.speeds);
        EXPECT_EQ(m->ReadburstCapable(), e.readburst);
        EXPECT_EQ(m->BufferedCapable(), e.buffered);
        EXPECT_EQ(m->DynamicCapable(), e.dynamic);
        EXPECT_EQ(m->Dynamic2Capable(), e.dynamic2);
        EXPECT_EQ(m->HotSwapCapable(), e.hotSwap);
        EXPECT_EQ(m->BufferedMasterCapable(), e.master);
        // Both master abilities are checked against the one master column.
        EXPECT_EQ(m->DynamicMasterCapable(), e.master);
        EXPECT_EQ(m->GetStatusCapable(), e.getStatus);
        // Resolutions and averagings are checked only on DP objects. A DP with three resolutions
        // reports nine averagings, and the classic DP, with none, reports zero.
        if (auto* probe = dynamic_cast<KyraxModuleDP*>(m)) {
            EXPECT_EQ(probe->AvailableResolutions().size(), e.resolutions);
            EXPECT_EQ(probe->AvailableAveragings().size(), e.resolutions == 0 ? 0u : 9u);
        }
    }
}

// Discovery runs at Low and comes back to the speed it started from when
// every module on the network can follow; otherwise the network stays at Low.
TEST(Discovery, SpeedIsRestoredOnlyWhenTheModulesCanFollow)
{
    // Each case gives the starting speed, the firmware value (-1 together with no GetInfo answer
    // makes a classic probe), and the speed expected after FindHotswapped.
    struct Case {
        const char* name;
        eNetSpeed start;
        int firmware;
        bool answersGetInfo;
        eNetSpeed end;
    };
    // A 150 probe follows the network back to High or UltraHigh. A 120 probe offers only Low and
    // High, so from UltraHigh the network stays at Low, as does the classic probe from High.
    const std::vector<Case> cases = {
        {"third generation at High", eNetSpeed::High, 150, true, eNetSpeed::High},
        {"third generation at UltraHigh", eNetSpeed::UltraHigh, 150, true, eNetSpeed::UltraHigh},
        {"second generation at UltraHigh", eNetSpeed::UltraHigh, 120, true, eNetSpeed::Low},
        {"first generation at High", eNetSpeed::High, -1, false, eNetSpeed::Low},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kyraxsim::ModuleSpec probe = moduleSpec(ModuleKind::DP, "DPSPEED001", 0, c.firmware);
        probe.answersGetInfo = c.answersGetInfo;
        // Each case builds a fresh SimulatedNetwork, so no speed or module state carries from one
        // case to the next.
        SimulatedNetwork s(ethernetController({probe}));
        s.network->setNetSpeed(c.start);
        // The casts rely on kyraxsim::Speed and eNetSpeed having matching values; the bus must
        // already run at the starting speed before discovery.
        ASSERT_EQ(s.controller().busSpeed(), kyraxsim::Speed(int(c.start)));
        s.addressModules();

        ASSERT_EQ(s.network->FindHotswapped(), 1);

        // Three views of the outcome must agree: the library's speed, the controller's bus speed
        // and the speed the simulated module is set to.
        EXPECT_EQ(s.network->NetSpeed(), c.end);
        EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed(int(c.end)));
        EXPECT_EQ(s.module("DPSPEED001").state().speed, kyraxsim::Speed(int(c.end)));
        // The module answers at the speed the network says.
        EXPECT_NO_THROW(s.network->GetModule(0)->ReadingInCounts());
    }
}

} // namespace
