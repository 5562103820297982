// External dynamic collections over Ethernet paced by a DIO2 master: the
// simulated master triggers only as many samples as the library told it, so
// a wrong collection size, module count or trigger set-up shows as readings
// missing.
#include "DynamicStreamSupport.h"
#include "Refusals.h"

#include "KyraxModuleDIOM2.h"

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

constexpr const char* MasterId = "K3DIO20003";

class DigitalIOMaster : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Two streaming probes come first and the DIO2 is pushed after them, so it sits at module
        // index 2; SetUp fetches it there and setMasterIndex(2) names it.
        std::vector<kyraxsim::ModuleSpec> modules = streamingProbes(2);
        modules.push_back(moduleSpec(kyraxsim::ModuleKind::DIO2, MasterId));
        kyraxsim::ControllerSpec spec = ethernetController(modules);
        // Numbered readings let expectSequence tell whether any triggered sample was skipped, not
        // only whether the count came out right.
        spec.sequenceReadings = true;
        // One network serves every test in the suite and stays alive until TearDownTestSuite
        // deletes it, so each test must restore whatever master settings it changes; SetUp does
        // this.
        shared = new SimulatedNetwork(spec);
        shared->findModules();
        shared->network->setNetSpeed(eNetSpeed::High);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    // Runs before every test, and the refusal test calls it again between cases, because a
    // previous test or case may have left the master's TxSync or mode spoiled on the shared
    // network.
    void SetUp() override
    {
        master = dynamic_cast<KyraxModuleDIOM2*>(shared->network->GetModule(2));
        ASSERT_NE(master, nullptr);
        // A TxSync of 0 is refused by validation, so any non-zero value is needed for the master
        // to pass.
        master->setTxSync(1);
        master->setDynamicMasterMode(eDynamicMasterMode::Instant);
        dynamic().setDynamicMode(eDynamicMode::External);
        dynamic().setMasterIndex(2);
        // With the trace cleared, payloadsOf and tracedNote see only the commands and notes of the
        // current test.
        shared->controller().clearTrace();
    }

    static KyraxDynamic& dynamic() { return *shared->network->Dynamic(); }
    // True when any trace entry's note contains `text` as a substring; an empty trace gives false.
    static bool tracedNote(const std::string& text)
    {
        for (const kyraxsim::TraceEntry& e : shared->controller().trace())
            if (e.note.find(text) != std::string::npos)
                return true;
        return false;
    }

    static inline SimulatedNetwork* shared = nullptr;
    KyraxModuleDIOM2* master = nullptr;
};

TEST_F(DigitalIOMaster, EveryTriggeredSampleArrivesNumberedAndNoneIsLost)
{
    // The fields are rate, module count, a third value that is non-zero only for the custom rate,
    // and collection size.
    const std::vector<Collection> collections = {
        {eDynamicRate::Rate4K, 2, 0, 1200},
        {eDynamicRate::Rate2K, 2, 0, 600},
        {eDynamicRate::Rate1K, 1, 0, 300},
        {eDynamicRate::Dynamic2Custom, 2, 300, 500},
    };
    for (const Collection& c : collections) {
        SCOPED_TRACE("rate " + eDynamicRate_ToString(c.rate));
        // Cleared on each pass so that the last "V" payload and the "paced by" note checked below
        // belong to this collection alone.
        shared->controller().clearTrace();
        prepare(dynamic(), c);
        // Preparing the collection has already armed the master, before StartDynamic is called.
        EXPECT_TRUE(shared->module(MasterId).state().dynamicMasterArmed);
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));

        const KyraxDynamicData& data = *dynamic().DynamicData();
        EXPECT_EQ(data.ModuleCount(), c.modules);
        // The master triggers only as many samples as it was told, so a wrong size sent to it
        // shows here as a shortfall.
        EXPECT_EQ(data.ReadingCount(), c.size);
        expectSequence(data);
        EXPECT_TRUE(tracedNote("paced by " + std::string(MasterId)));
        // The host's end of the collection takes the master out of its role,
        // clearing its trigger action last.
        EXPECT_TRUE(waitUntil([] {
            // This is polled rather than read once, since the clearing command is not assumed to
            // be sent by the time waitComplete returns.
            const std::vector<Bytes> sets = payloadsOf(shared->controller(), "V");
            // Set-mode code 75 with value 0, addressed to 3, the third module; the two 16-bit
            // fields are little-endian, so code 75 reads from bytes 2 and 3.
            return !sets.empty() && sets.back() == Bytes{'V', 3, 75, 0, 0, 0};
        }));
        EXPECT_FALSE(shared->module(MasterId).state().dynamicMasterArmed);
    }
}

TEST_F(DigitalIOMaster, ACollectionUntilStoppedRunsOnTheMastersTriggers)
{
    // A size of 0 makes the collection run until stopped, so the master keeps triggering until
    // StopDynamic.
    prepare(dynamic(), {eDynamicRate::Rate2K, 2, 0, 0});
    dynamic().StartDynamic();
    EXPECT_TRUE(waitUntil([] { return dynamic().DynamicData()->ReadingCount() >= 400; }));
    dynamic().StopDynamic();
    ASSERT_TRUE(waitComplete(dynamic()));
    // At least, not exactly, 400: readings can still arrive between the wait ending and the stop
    // taking effect.
    EXPECT_GE(dynamic().DynamicData()->ReadingCount(), 400);
    expectSequence(*dynamic().DynamicData());
}

TEST_F(DigitalIOMaster, AMasterThatIsNotSetUpIsRefusedBeforeAnythingIsSent)
{
    // Each case spoils one master setting and gives the text that validation must include for it.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { master->setTxSync(0); }, "No Dynamic Master Sync value has been set.\n"},
        {[&] { master->setDynamicMasterMode(eDynamicMasterMode::Refaction_Reset); }, "Invalid Module Master Setting"},
        {[&] { master->setDynamicMasterMode(eDynamicMasterMode::NotMaster); },
         "Module not set up as dynamic master.\n"},
    };
    for (const auto& [spoil, text] : cases) {
        // Restores TxSync 1, Instant mode and the External set-up, so that each case fails only on
        // its own spoiled setting.
        SetUp();
        spoil();
        dynamic().setNumberOfModules(2);
        dynamic().setDynamicRate(eDynamicRate::Rate4K);
        dynamic().setCollectionSize(10);
        const std::string problems = refusalOf([] {
            // Enabling is where validation runs; refusalOf catches what it throws.
            dynamic().setEnabled(true);
        });
        EXPECT_NE(problems.find(text), std::string::npos) << problems;
        // No set-mode command may reach the controller: validation must refuse before any master
        // set-up is sent.
        EXPECT_TRUE(payloadsOf(shared->controller(), "V").empty());
    }
}

TEST_F(DigitalIOMaster, ChangingTheMasterUndoesThePreparation)
{
    prepare(dynamic(), {eDynamicRate::Rate4K, 2, 0, 10});
    ASSERT_EQ(dynamic().DynamicState(), eDynamicState::Prepared);
    // Any change to the master's TxSync drops a prepared collection back to Inactive.
    master->setTxSync(2);
    EXPECT_EQ(dynamic().DynamicState(), eDynamicState::Inactive);
    dynamic().Prepare();
    // The mode is set to the same Instant it already had, and preparation is still undone.
    master->setDynamicMasterMode(eDynamicMasterMode::Instant);
    EXPECT_EQ(dynamic().DynamicState(), eDynamicState::Inactive);
    // Once preparation has been undone, starting is refused until Prepare runs again.
    EXPECT_EQ(refusalOf([] { dynamic().StartDynamic(); }), "Dynamic must be prepared before starting a collection.");
}

} // namespace
