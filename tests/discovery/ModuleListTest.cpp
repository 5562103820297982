// Looking modules up, deleting them with the re-addressing of the modules
// behind, remapping the order, and clearing the list.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Three probes found by identify, in the order A, B, C.
class ThreeModules : public ::testing::Test {
protected:
    // Every test of this fixture starts from A, B and C found by findModules at addresses 1, 2 and
    // 3.
    ThreeModules()
        : s(ethernetController({moduleSpec(ModuleKind::DP, "MODULE000A"), moduleSpec(ModuleKind::DP, "MODULE000B"),
                                moduleSpec(ModuleKind::DP, "MODULE000C")}))
    {
        s.findModules();
    }

    // Returns the identities in list order, and on the way checks for each index i that both the
    // library's Address and the simulated module's address are i + 1. A gap or a disagreement
    // fails inside whichever test calls it.
    std::vector<std::string> order()
    {
        std::vector<std::string> ids;
        for (int i = 0; i < s.network->ModuleCount(); ++i) {
            KyraxModule* m = s.network->GetModule(unsigned(i));
            EXPECT_EQ(m->Address(), i + 1) << m->ModuleID();
            EXPECT_EQ(s.module(m->ModuleID()).address(), i + 1) << m->ModuleID();
            ids.push_back(m->ModuleID());
        }
        return ids;
    }

    SimulatedNetwork s;
};

TEST_F(ThreeModules, LookupsFindExactIdentitiesOnly)
{
    EXPECT_EQ(s.network->ModuleCount(), 3);
    // GetModule past the last index gives nullptr rather than refusing. GetModuleIndexByID reports
    // an absent identity as -1.
    EXPECT_EQ(s.network->GetModule(3), nullptr);
    EXPECT_EQ(s.network->GetModuleIndexByID("MODULE000B"), 1);
    EXPECT_EQ(s.network->GetModuleByID("MODULE000B"), s.network->GetModule(1));
    EXPECT_EQ(s.network->GetModuleIndexByID("NOTHERE000"), -1);
    EXPECT_EQ(s.network->GetModuleByID("NOTHERE000"), nullptr);
    // Identity matching is exact: lower case and a trailing space both find nothing.
    EXPECT_EQ(s.network->GetModuleByID("module000b"), nullptr);
    EXPECT_EQ(s.network->GetModuleByID("MODULE000B "), nullptr);
}

TEST_F(ThreeModules, DeletingTheFirstClearsItAndMovesTheOthersUp)
{
    s.network->DeleteModule(0);

    // Deleting index 0 clears address 1 with 'C', then moves B to 1 and C to 2 so that the
    // addresses stay dense.
    EXPECT_EQ(modulePayloads(s.controller()),
              (std::vector<Bytes>{{'C', 1}, setAddressPayload("MODULE000B", 1), setAddressPayload("MODULE000C", 2)}));
    EXPECT_EQ(order(), (std::vector<std::string>{"MODULE000B", "MODULE000C"}));
    // The removed module's simulated address is 0 after the clear.
    EXPECT_EQ(s.module("MODULE000A").address(), 0);
}

TEST_F(ThreeModules, DeletingByIdentityAndRefusals)
{
    s.network->DeleteModule(std::string("MODULE000B"));
    // Deleting B clears address 2 and moves only C, from 3 to 2. A keeps address 1 and is sent
    // nothing.
    EXPECT_EQ(modulePayloads(s.controller()),
              (std::vector<Bytes>{{'C', 2}, setAddressPayload("MODULE000C", 2)}));
    EXPECT_EQ(order(), (std::vector<std::string>{"MODULE000A", "MODULE000C"}));

    s.controller().clearTrace();
    // An identity nobody has is passed over without a refusal. An index outside 0 to 1 is refused,
    // here -1 and 2 with two modules left, and none of the three calls sends a module command.
    s.network->DeleteModule(std::string("NOTHERE000"));
    EXPECT_EQ(refusalOf([&] { s.network->DeleteModule(-1); }), "Invalid module index.");
    EXPECT_EQ(refusalOf([&] { s.network->DeleteModule(2); }), "Invalid module index.");
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(s.network->ModuleCount(), 2);
}

TEST_F(ThreeModules, ModuleThatMissesItsNewAddressIsReported)
{
    // With C silent it cannot take address 2 after A is removed, so the refusal names C.
    s.module("MODULE000C").setSilent(true);

    EXPECT_EQ(refusalOf([&] { s.network->DeleteModule(0); }),
              "Module(s) MODULE000C did not accept a new address; clear the modules and search the network again.");
    // The deleted module is gone all the same.
    EXPECT_EQ(s.network->ModuleCount(), 2);
    EXPECT_EQ(s.network->GetModuleByID("MODULE000A"), nullptr);
}

TEST_F(ThreeModules, RemapPutsIndexedModulesInPlaceAndTheRestInOrder)
{
    s.network->setNetSpeed(eNetSpeed::High);
    s.controller().clearTrace();
    s.network->GetModule(0)->setRemapIndex(2);
    // A goes to index 2 and C to index 0. B has no remap index and fills the one free slot, index
    // 1.
    s.network->GetModule(2)->setRemapIndex(0);

    s.network->ApplyRemap();

    EXPECT_EQ(order(), (std::vector<std::string>{"MODULE000C", "MODULE000B", "MODULE000A"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.network->GetModule(unsigned(i))->RemapIndex(), -1);
    // Only the modules that move are told; B keeps address 2.
    EXPECT_EQ(payloadsOf(s.controller(), "S"),
              (std::vector<Bytes>{setAddressPayload("MODULE000C", 1), setAddressPayload("MODULE000A", 3)}));
    // The remap ends at the speed it began at, High, and the modules answer there.
    EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
    EXPECT_NO_THROW(s.network->GetModule(0)->ReadingInCounts());
}

TEST_F(ThreeModules, RemapWithOnlyTheLastPlacedFillsInCurrentOrder)
{
    // Only A is placed, at index 1. B and C fill indexes 0 and 2 in their current order, giving B,
    // A, C.
    s.network->GetModule(0)->setRemapIndex(1);

    s.network->ApplyRemap();

    EXPECT_EQ(order(), (std::vector<std::string>{"MODULE000B", "MODULE000A", "MODULE000C"}));
}

TEST_F(ThreeModules, RemapRefusesBadIndicesBeforeSendingAnything)
{
    struct Case {
        std::vector<int> indices;
        const char* message;
    };
    // Two modules at index 1 make a duplicate. 3 lies past the last index, 2, and -2 lies below
    // -1, which means not placed.
    const std::vector<Case> cases = {
        {{1, 1, -1}, "Duplicate remap index"},
        {{3, -1, -1}, "Remap index invalid."},
        {{-2, -1, -1}, "Remap index invalid."},
    };
    for (const Case& c : cases) {
        // Each case sets every module's index, so no value from an earlier case carries over.
        for (int i = 0; i < 3; ++i)
            s.network->GetModule(unsigned(i))->setRemapIndex(c.indices[size_t(i)]);
        EXPECT_EQ(refusalOf([&] { s.network->ApplyRemap(); }), c.message);
    }
    // No case sends anything and the order stays A, B, C.
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(order(), (std::vector<std::string>{"MODULE000A", "MODULE000B", "MODULE000C"}));
}

TEST_F(ThreeModules, ClearModulesResetsTheBusAndEmptiesTheList)
{
    s.network->ClearModules();

    EXPECT_EQ(s.network->ModuleCount(), 0);
    EXPECT_EQ(s.network->GetModule(0), nullptr);
    // A single 'R' payload to address 0 empties the bus, after which the simulated modules hold
    // address 0.
    EXPECT_EQ(modulePayloads(s.controller()), (std::vector<Bytes>{{'R', 0}}));
    EXPECT_EQ(s.module("MODULE000A").address(), 0);
}

TEST_F(ThreeModules, ClearTConsClearsAtEverySpeedAndEmptiesTheList)
{
    s.network->ClearTCons();

    EXPECT_EQ(s.network->ModuleCount(), 0);
    // Low, High and UltraHigh: the "ETH2" controller's speeds.
    const std::vector<Bytes> once{{'r', 0}, {'R', 0}};
    std::vector<Bytes> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(modulePayloads(s.controller()), expected);
    EXPECT_TRUE(s.module("MODULE000A").state().terminationCleared);
    EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::Low);
}

TEST(ModuleList, OperationsNeedAConnection)
{
    // This network is constructed but never connected.
    KyraxNetworkVIVED unconnected(0, "never connected", "127.0.0.1", 1);
    // count serves only as Readburst's argument; its value is never checked.
    int count = -1;
    // Each operation refuses with its own exact text: the end punctuation differs between '.',
    // none and '!', and Ping words its refusal differently.
    EXPECT_EQ(refusalOf([&] { unconnected.DeleteModule(0); }), "Not connected to Kyrax.");
    EXPECT_EQ(refusalOf([&] { unconnected.ClearTCons(); }), "Not connected to Kyrax.");
    EXPECT_EQ(refusalOf([&] { unconnected.ApplyRemap(); }), "Not connected to Kyrax");
    EXPECT_EQ(refusalOf([&] { unconnected.Readburst(count); }), "Not connected to Kyrax.");
    EXPECT_EQ(refusalOf([&] { unconnected.AddModule("X", ""); }), "Not connected to Kyrax!");
    EXPECT_EQ(refusalOf([&] { unconnected.Ping(); }), "Network not connected.");
    EXPECT_EQ(refusalOf([&] { unconnected.FindHotswapped(); }), "Not connected to Kyrax");
    // Clearing an unconnected network's (empty) list needs no bus.
    EXPECT_NO_THROW(unconnected.ClearModules());
}

} // namespace
