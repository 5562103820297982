// An External dynamic collection with an encoder interface module as
// dynamic master, end to end over the simulated "ETH2" controller. The
// collected probes number their readings, so the collection shows whether a
// reading was lost, repeated or reordered.
#include "DynamicStreamSupport.h"
#include "Refusals.h"

#include "KyraxModuleEIM.h"
#include "NetworkConfiguration.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

using ModeList = std::vector<std::pair<int, int>>;

ModeList setModesTo(const kyraxsim::ControllerHandle& controller, int address)
{
    ModeList sent;
    for (const Bytes& p : payloadsOf(controller, "V"))
        if (p.size() >= 6 && p[1] == address)
            sent.emplace_back(p[2] | (p[3] << 8), p[4] | (p[5] << 8));
    return sent;
}

// Two numbering probes to collect and, behind them, the master.
class EncoderMasterCollection : public ::testing::Test {
protected:
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c = streamingController(2);
        c.modules.push_back(moduleSpec(ModuleKind::EIM, "ENCMASTER1"));
        return c;
    }
    EncoderMasterCollection() : s(bench())
    {
        s.findModules();
        s.network->setNetSpeed(eNetSpeed::High);
        master = dynamic_cast<KyraxModuleEIM*>(s.network->GetModule(2));
    }
    void SetUp() override { ASSERT_NE(master, nullptr); }

    KyraxDynamic& dynamic() { return *s.network->Dynamic(); }
    // Two probes at 1 kHz with the master at index 2.
    void settle(int size)
    {
        dynamic().setDynamicMode(eDynamicMode::External);
        dynamic().setNumberOfModules(2);
        dynamic().setMasterIndex(2);
        dynamic().setDynamicRate(eDynamicRate::Rate1K);
        dynamic().setCollectionSize(size);
    }

    SimulatedNetwork s;
    KyraxModuleEIM* master = nullptr;
};

TEST_F(EncoderMasterCollection, MasterPacesEveryNumberedReading)
{
    master->setTxSync(10);
    master->setDynamicMasterMode(eDynamicMasterMode::Instant);
    settle(300);
    dynamic().setEnabled(true);
    s.controller().clearTrace();
    dynamic().Prepare();
    EXPECT_EQ(setModesTo(s.controller(), 3),
              (ModeList{{65, 1200}, {64, 0}, {66, 2}, {67, 0}, {75, 0}, {78, 0}, {76, 10}}));

    dynamic().StartDynamic();
    ASSERT_TRUE(waitComplete(dynamic()));
    EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), 300);
    expectSequence(*dynamic().DynamicData());
    EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), 0);
    EXPECT_EQ(s.controller().dynamicStream().samplesSent, 300u);
    // The master was armed for 4 kHz triggers of two modules: four per
    // sample at 1 kHz.
    const kyraxsim::ModuleState armed = s.module("ENCMASTER1").state();
    EXPECT_EQ(armed.dynamicMasterTriggers, 1200u);
    EXPECT_EQ(armed.dynamicMasterModules, 2);
    EXPECT_EQ(armed.dynamicMasterTxSync, 10);
    // The start told the controller that a master paces the collection.
    ASSERT_EQ(startCommands(s.controller()).size(), 1u);
    EXPECT_EQ(startCommands(s.controller())[0].back(), 1);
}

TEST_F(EncoderMasterCollection, StoppedCollectionClearsTheMaster)
{
    master->setTxSync(10);
    master->setRefAction(eRefAction::Reset);
    master->setDynamicMasterMode(eDynamicMasterMode::Refaction_Reset);
    settle(0);
    dynamic().setEnabled(true);
    dynamic().Prepare();
    EXPECT_EQ(s.module("ENCMASTER1").state().refAction, 5);
    dynamic().StartDynamic();
    ASSERT_TRUE(waitUntil([&] { return dynamic().DynamicData()->ReadingCount() >= 100; }));
    dynamic().StopDynamic();
    ASSERT_EQ(dynamic().DynamicState(), eDynamicState::Complete);
    expectSequence(*dynamic().DynamicData());
    EXPECT_EQ(std::uint64_t(dynamic().DynamicData()->ReadingCount()), s.controller().dynamicStream().samplesSent);
    // The stop commands disarm the master and turn its trigger action off.
    ASSERT_TRUE(waitUntil([&] { return s.module("ENCMASTER1").state().refAction == 0; }));
    EXPECT_FALSE(s.module("ENCMASTER1").state().dynamicMasterArmed);
    EXPECT_EQ(master->RefAction(), eRefAction::None);
}

TEST_F(EncoderMasterCollection, MasterThatIsNotSetUpIsRefusedBeforeTheStart)
{
    settle(100);
    EXPECT_EQ(refusalOf([&] { dynamic().setEnabled(true); }),
              "No Dynamic Master Sync value has been set.\nModule not set up as dynamic master.\n");
    EXPECT_FALSE(dynamic().Enabled());

    // Any change of the master's values needs a new preparation.
    master->setTxSync(10);
    master->setDynamicMasterMode(eDynamicMasterMode::Instant);
    dynamic().setEnabled(true);
    dynamic().Prepare();
    ASSERT_EQ(dynamic().DynamicState(), eDynamicState::Prepared);
    master->setTxSync(12);
    EXPECT_EQ(dynamic().DynamicState(), eDynamicState::Inactive);
    EXPECT_EQ(refusalOf([&] { dynamic().StartDynamic(); }), "Dynamic must be prepared before starting a collection.");
}

} // namespace
