// What a buffered collection refuses before it sends a buffered command, and
// the settings it keeps away from while it runs, against simulated modules.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"
#include "NetworkBuffered.h"
#include "NetworkDifference.h"

#include <functional>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Two probes, a digital input (no buffered mode), an encoder interface
// module (the one kind besides DIO2 that can be a buffered master) and a
// probe behind it.
class BufferedRefusals : public ::testing::Test {
protected:
    // Module indices 0 to 4: probes at 0, 1 and 4, the digital input at 2, and the encoder
    // interface module at 3.
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c = ethernetController(
            {moduleSpec(ModuleKind::DP, "BPROBE0001"), moduleSpec(ModuleKind::DP, "BPROBE0002"),
             moduleSpec(ModuleKind::DIM, "BINPUT0003"), moduleSpec(ModuleKind::EIM, "BMASTER004"),
             moduleSpec(ModuleKind::DP, "BPROBE0005")});
        // Two speeds to reset at connect instead of three.
        c.typeCode = "ETHI";
        return c;
    }
    // Brings the network up against the simulator and keeps the buffered handle that every test
    // uses.
    BufferedRefusals() : s(bench())
    {
        s.findModules();
        buffered = s.network->Buffered();
    }
    // The count check sits in SetUp rather than the constructor, because fatal gtest assertions
    // need a void function. It also ensures that the index helpers below stay in range.
    void SetUp() override { ASSERT_EQ(s.network->ModuleCount(), 5); }

    KyraxModule* module(int index) { return s.network->GetModule(unsigned(index)); }
    // dynamic_cast gives null for a module that is not a DP, so probe() is only used on probe
    // indices.
    KyraxModuleDP* probe(int index) { return dynamic_cast<KyraxModuleDP*>(module(index)); }
    eOperationState state() { return s.network->Configuration()->OperationState; }
    // Nothing buffered went on the wire: no set mode, control or buffer read.
    void expectNothingSent()
    {
        EXPECT_TRUE(payloadsOf(s.controller(), "VW2").empty());
        // Idle state and no buffered status show that a refused call changed nothing on the host
        // side either.
        EXPECT_EQ(state(), eOperationState::Idle);
        EXPECT_EQ(buffered->Status(), eBufferedModeStatus::None);
    }

    SimulatedNetwork s;
    NetworkBuffered* buffered = nullptr;
};

TEST_F(BufferedRefusals, MasterIndexTakesOnlyACapableModuleBehindTheFirst)
{
    EXPECT_TRUE(module(3)->BufferedMasterCapable());
    EXPECT_FALSE(module(2)->BufferedMasterCapable());

    // Index 0 is refused because a master needs a module ahead of it. Index 2 is refused because
    // the digital input cannot be a master. Neither refusal sets the index.
    EXPECT_EQ(refusalOf([&] { buffered->setMasterIndex(0); }),
              "Buffered master must be at the end of a buffered collection");
    EXPECT_EQ(refusalOf([&] { buffered->setMasterIndex(2); }),
              "Specified module is not capable of being a buffered master");
    EXPECT_EQ(buffered->MasterIndex(), -1);

    buffered->setMasterIndex(3);
    EXPECT_EQ(buffered->MasterIndex(), 3);
    // Out of range: ignored, the master stays.
    for (int ignored : {-5, -2, 5, 40}) {
        buffered->setMasterIndex(ignored);
        EXPECT_EQ(buffered->MasterIndex(), 3) << ignored;
    }
    buffered->setMasterIndex(-1);
    EXPECT_EQ(buffered->MasterIndex(), -1);
}

TEST_F(BufferedRefusals, EnabledCountFollowsTheModules)
{
    EXPECT_EQ(buffered->EnabledCount(), 0);
    // The count follows each module's flag. The refused digital input at 463 leaves it at 2.
    module(0)->Buffered()->setEnabled(true);
    module(1)->Buffered()->setEnabled(true);
    EXPECT_EQ(buffered->EnabledCount(), 2);
    EXPECT_EQ(refusalOf([&] { module(2)->Buffered()->setEnabled(true); }), "Module is not buffered capable");
    module(0)->Buffered()->setEnabled(false);
    EXPECT_EQ(buffered->EnabledCount(), 1);
}

TEST_F(BufferedRefusals, StartRefusesACollectionThatCannotRun)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string refusal;
    };
    // Each case adds one fault to the bench state. The loop undoes it afterwards, so that the
    // cases share one fixture.
    const std::vector<Case> cases = {
        {"nothing enabled", [] {}, "No modules are enabled for buffered mode"},
        {"master before an enabled module",
         [this] {
             // The master at 3 has the enabled module 4 behind it, so the master is not at the
             // end.
             buffered->setMasterIndex(3);
             module(4)->Buffered()->setEnabled(true);
         },
         "Buffered master must be at the end of the buffered collection"},
        {"probe not at 14 bits",
         [this] {
             // Module 0 is enabled too, so that only module 1's 16-bit resolution can cause the
             // refusal.
             module(0)->Buffered()->setEnabled(true);
             probe(1)->setResolution(eResolution::res16Bit);
             module(1)->Buffered()->setEnabled(true);
         },
         "Unable to start buffered, buffered mode is 14 bit resolution only."},
        {"module that lost its buffered ability",
         [this] {
             module(1)->Buffered()->setEnabled(true);
             // The format read again says the module is of the first generation.
             module(1)->ReadType()->generation = eGeneration::Classic;
             // Called after the generation change so that the network takes the changed type into
             // account before Start.
             s.network->setModuleCapabilities(module(1));
         },
         "Unable to start buffered, module is not buffered capable."},
        {"master that lost its ability",
         [this] {
             module(0)->Buffered()->setEnabled(true);
             buffered->setMasterIndex(3);
             // Module 0 is enabled so that only the master's lost ability is left to refuse.
             module(3)->ReadType()->generation = eGeneration::Kyrax2_B;
             s.network->setModuleCapabilities(module(3));
         },
         "Module is not capable of being a buffered master"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The trace is cleared before Start, so expectNothingSent judges only what Start sent.
        s.controller().clearTrace();
        EXPECT_EQ(refusalOf([&] { buffered->Start(); }), c.refusal);
        expectNothingSent();
        // Undo for the next case: a fresh fixture would cost a bring-up each.
        buffered->setMasterIndex(-1);
        // Restores the bench: nothing enabled, 14-bit resolution, and generation Kyrax3 on modules
        // 1 and 3. The test takes Kyrax3 as the value they were brought up with.
        for (int i = 0; i < s.network->ModuleCount(); ++i)
            module(i)->Buffered()->setEnabled(false);
        probe(1)->setResolution(eResolution::res14Bit);
        module(1)->ReadType()->generation = eGeneration::Kyrax3;
        module(3)->ReadType()->generation = eGeneration::Kyrax3;
        s.network->setModuleCapabilities(module(1));
        s.network->setModuleCapabilities(module(3));
    }
}

TEST_F(BufferedRefusals, MasterTakenOffTheNetworkIsNoMaster)
{
    module(0)->Buffered()->setEnabled(true);
    buffered->setMasterIndex(3);
    // Deleting from the end leaves modules 0 to 2, so the stored master index 3 now points past
    // the network.
    s.network->DeleteModule(4);
    s.network->DeleteModule(3);
    s.controller().clearTrace();
    EXPECT_EQ(refusalOf([&] { buffered->Start(); }), "No module at the buffered master index");
    expectNothingSent();
}

TEST_F(BufferedRefusals, ModulesAreCheckedAgainstTheMasterIndexGiven)
{
    module(0)->Buffered()->setEnabled(true);
    module(1)->Buffered()->setEnabled(true);
    // With -1 there is no master, and the two enabled probes pass. With 1, the enabled module at
    // index 1 is also the master and so lies inside the collection.
    EXPECT_EQ(ValidateBufferedModules(s.network.get(), -1), "");
    EXPECT_EQ(ValidateBufferedModules(s.network.get(), 1),
              "Unable to start buffered, buffered master is part of the collection.");
    // The master index is still -1 here, so there is no master address to object to.
    EXPECT_EQ(buffered->ValidateAddressOfModuleMaster(), "");
}

TEST_F(BufferedRefusals, SampleAndStopNeedARunningCollection)
{
    // Both calls are refused before the collection has started, and nothing goes on the wire.
    EXPECT_EQ(refusalOf([&] { buffered->Sample(); }), "Cannot sample, buffered mode is not running.");
    EXPECT_EQ(refusalOf([&] { buffered->Stop(); }), "Buffered mode not running.");
    expectNothingSent();
}

TEST_F(BufferedRefusals, NoBufferedStartDuringAnotherOperation)
{
    module(0)->Buffered()->setEnabled(true);
    // Difference mode on module 1 puts the network into DifferenceActive. The buffered start must
    // be refused without disturbing that run, and Stop returns the network to Idle.
    module(1)->Difference()->setEnabled(true);
    s.network->Difference()->Start();
    s.controller().clearTrace();
    EXPECT_EQ(refusalOf([&] { buffered->Start(); }), "Cannot start buffered whilst the network is busy");
    EXPECT_TRUE(payloadsOf(s.controller(), "VW2").empty());
    EXPECT_EQ(state(), eOperationState::DifferenceActive);
    s.network->Difference()->Stop();
    EXPECT_EQ(state(), eOperationState::Idle);
}

TEST_F(BufferedRefusals, ModuleThatRefusesItsModeFailsTheStartAndLeavesTheNetworkIdle)
{
    // Both probes go to Sync, then module 1 is switched to Sample and silenced, so that its
    // set-mode request goes unanswered.
    for (int i : {0, 1}) {
        module(i)->Buffered()->setEnabled(true);
        module(i)->Buffered()->setMode(eBufferedMode::Sync);
    }
    module(1)->Buffered()->setMode(eBufferedMode::Sample);
    s.module("BPROBE0002").setSilent(true);
    EXPECT_EQ(refusalOf([&] { buffered->Start(); }), "Unable to set module buffered sample mode.");
    EXPECT_EQ(state(), eOperationState::Idle);
    EXPECT_EQ(buffered->Status(), eBufferedModeStatus::None);
    // The first probe was set up before the second refused.
    EXPECT_EQ(s.module("BPROBE0001").state().setModes.back(), (std::pair<int, int>{11, 40}));
    // No control was sent, so the collection never started.
    EXPECT_TRUE(payloadsOf(s.controller(), "W").empty());
    // The network is free for the next attempt.
    module(0)->Buffered()->setEnabled(false);
    EXPECT_EQ(refusalOf([&] { buffered->Start(); }), "Unable to set module buffered sample mode.");
    module(1)->Buffered()->setMode(eBufferedMode::Sync);
    EXPECT_EQ(refusalOf([&] { buffered->Start(); }), "Unable to set module buffered sync mode.");
    EXPECT_EQ(state(), eOperationState::Idle);
}

TEST_F(BufferedRefusals, TxSampleIsSentToTheModule)
{
    // The payload is 'V', address 4 (the fourth module), 77, 0, and then 7 as a low byte and a
    // high byte.
    module(3)->Buffered()->setTxSample(7);
    EXPECT_EQ(module(3)->Buffered()->TxSample(), 7);
    EXPECT_EQ(payloadsOf(s.controller(), "V"), (std::vector<Bytes>{{'V', 4, 77, 0, 7, 0}}));

    // A silent module refuses the change and keeps the old value 7.
    s.module("BMASTER004").setSilent(true);
    EXPECT_EQ(refusalOf([&] { module(3)->Buffered()->setTxSample(9); }), "Unable To Set TxSample Value.");
    EXPECT_EQ(module(3)->Buffered()->TxSample(), 7);
}

TEST_F(BufferedRefusals, ReadingIntervalThatGivesNoGridStepIsRefused)
{
    ModuleBuffered* settings = module(0)->Buffered();
    settings->setKTUs(120);
    // The KTUs set just before stay at 120 after the refusal.
    EXPECT_EQ(refusalOf([&] { settings->setReadingInterval(-10000); }), "Error setting KTUs");
    EXPECT_EQ(settings->KTUs(), 120);
}

} // namespace
