// Difference collections end to end against simulated modules: the first
// difference mode (minimum, maximum, sum and count) on probes, the second
// (minimum and maximum in counts) on an encoder, the folding of range
// marks, and what the network allows while a collection runs.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "ModuleDifference.h"
#include "NetworkDifference.h"

#include <functional>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

using namespace std::chrono_literals;

// The host's requests of a collection, one letter each: "F" prepare, "O"
// start, "H" stop, "D"/"X" read the results, "1"/"L" single readings.
std::string collectionLetters(const kyraxsim::ControllerHandle& controller)
{
    // Keeps the order in which the controller received the payloads, so a comparison checks the
    // sequence of requests as well as how many of each were sent.
    std::string letters;
    for (const Bytes& p : payloadsOf(controller, "FOHDX1L"))
        letters += char(p[0]);
    return letters;
}

// Every test gets a fresh simulated network with its modules already found and the encoder set to
// the second difference mode. Library module i and simulated device i are the same module, so
// script(i) feeds module(i).
class DifferenceRun : public ::testing::Test {
protected:
    // Four probes, a linear encoder and a digital input that takes no part.
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c = ethernetController(
            {moduleSpec(ModuleKind::DP, "DPROBE0001"), moduleSpec(ModuleKind::DP, "DPROBE0002"),
             moduleSpec(ModuleKind::DP, "DPROBE0003"), moduleSpec(ModuleKind::DP, "DPROBE0004"),
             moduleSpec(ModuleKind::LE, "DENCODER05"), moduleSpec(ModuleKind::DIM, "DINPUT0006")});
        // Two speeds to reset at connect instead of three.
        c.typeCode = "ETHI";
        return c;
    }
    // Modules are found here so that SetUp can count them. The network's difference object is
    // fetched once and shared by every test in the fixture.
    DifferenceRun() : s(bench())
    {
        s.findModules();
        difference = s.network->Difference();
    }
    void SetUp() override
    {
        // Indices 0 to 3 are the probes, 4 is the encoder and 5 is the digital input.
        ASSERT_EQ(s.network->ModuleCount(), 6);
        // The encoder kinds keep minimum and maximum in counts; this network
        // sees the encoder as a plain module, so it is told here.
        encoder()->Difference()->setDifferenceMode(eDifferenceMode::Mode2);
    }

    KyraxModule* module(int index) { return s.network->GetModule(unsigned(index)); }
    KyraxModule* encoder() { return module(4); }
    kyraxsim::ModuleHandle device(int index) { return s.controller().module(std::size_t(index)); }
    // Replaces the device's reading source. Once a script runs out, its last step repeats.
    void script(int index, std::vector<ReadingStep> steps)
    {
        device(index).setReading(kyraxsim::ReadingSource::scripted(std::move(steps)));
    }
    // The modules take a reading each millisecond of their own clock; lets
    // enough of them pass that every scripted step is taken.
    void waitForReadings(int index, int readings)
    {
        // The phase check matters because differenceStart means nothing before the device is
        // Running. For example, 5 readings wait until at least 5 ms have passed since the start. A
        // failed ASSERT here returns only from this helper, not from the calling test.
        ASSERT_TRUE(waitUntil([&] {
            const kyraxsim::ModuleState state = device(index).state();
            return state.difference == kyraxsim::ModuleState::DifferencePhase::Running &&
                   std::chrono::steady_clock::now() - state.differenceStart >= 1ms * readings;
        }));
    }
    eOperationState state() { return s.network->Configuration()->OperationState; }

    SimulatedNetwork s;
    NetworkDifference* difference = nullptr;
};

TEST_F(DifferenceRun, ProbesReportMinimumMaximumSumAndRangeConditions)
{
    // One probe's script, with the range condition and counts it should report at stop.
    struct Case {
        std::vector<ReadingStep> steps;
        eKyraxErrors error;
        int minCounts, maxCounts;
    };
    // Under-range counts as 0 and over-range as 16384. In the second case the minimum is 0, not
    // 200. In the fourth case the maximum is 16384 and the minimum is 600, the lower of 700 and
    // 600.
    const std::vector<Case> cases = {
        {{ReadingStep::counts(500), ReadingStep::counts(100), ReadingStep::counts(900), ReadingStep::counts(400)},
         eKyraxErrors(0),
         100,
         900},
        {{ReadingStep::underRange(), ReadingStep::counts(300), ReadingStep::counts(200)},
         eKyraxErrors::UnderRange,
         0,
         300},
        {{ReadingStep::underRange(), ReadingStep::overRange(), ReadingStep::counts(300)},
         eKyraxErrors::OverAndUnderRange,
         0,
         16384},
        {{ReadingStep::counts(700), ReadingStep::overRange(), ReadingStep::counts(600)},
         eKyraxErrors::OverRange,
         600,
         16384},
    };
    // Each probe takes the case with its own index.
    for (int i = 0; i < 4; ++i) {
        script(i, cases[std::size_t(i)].steps);
        module(i)->Difference()->setEnabled(true);
    }
    // The expected encoder results: minimum -50, maximum 250, difference 300.
    script(4, {ReadingStep::counts(-50), ReadingStep::counts(250), ReadingStep::counts(100)});
    encoder()->Difference()->setEnabled(true);
    // Five modules are enabled. The digital input is left out, so Count is 5, not 6.
    EXPECT_EQ(difference->Count(), 5);

    // Start moves the whole network into DifferenceActive, and each enabled module reports
    // Started.
    difference->Start();
    EXPECT_EQ(difference->Status(), eDifferenceModeStatus::Started);
    EXPECT_EQ(state(), eOperationState::DifferenceActive);
    EXPECT_EQ(module(0)->Difference()->Status(), eDifferenceModeStatus::Started);
    // Five readings cover the longest script, which has four steps.
    for (int i = 0; i < 5; ++i)
        waitForReadings(i, 5);
    // Stop brings the network back to Idle after reading every module. Each module then reports
    // Reset, as checked below.
    difference->Stop();
    EXPECT_EQ(difference->Status(), eDifferenceModeStatus::Stopped);
    EXPECT_EQ(state(), eOperationState::Idle);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ModuleDifference* result = module(i)->Difference();
        const KyraxReadType* format = module(i)->ReadType();
        EXPECT_EQ(result->Status(), eDifferenceModeStatus::Reset);
        EXPECT_EQ(result->Error(), cases[std::size_t(i)].error);
        EXPECT_EQ(result->MinCounts(), cases[std::size_t(i)].minCounts);
        EXPECT_EQ(result->MaxCounts(), cases[std::size_t(i)].maxCounts);
        EXPECT_EQ(result->DiffCounts(), result->MaxCounts() - result->MinCounts());
        // Min and Max are the counts converted through the module's own read type, so they follow
        // whatever format the module reported.
        EXPECT_DOUBLE_EQ(result->Min(), format->Read(result->MinCounts()));
        EXPECT_DOUBLE_EQ(result->Max(), format->Read(result->MaxCounts()));
        EXPECT_DOUBLE_EQ(result->Diff(), result->Max() - result->Min());
        EXPECT_GT(result->ReadingCount(), 0);
    }
    // The probe without range conditions summed every reading it took; the
    // script's last step repeats.
    const ModuleDifference* plain = module(0)->Difference();
    // Each extra reading after the first three repeats 400. With 6 readings the sum is 500 + 100 +
    // 900 + 400 x 3 = 2700, and the difference is 900 - 100 = 800.
    ASSERT_GE(plain->ReadingCount(), 4);
    EXPECT_EQ(plain->SumCounts(), 500 + 100 + 900 + 400 * std::int64_t(plain->ReadingCount() - 3));
    // Sum is not converted from SumCounts alone: ReadSum also takes the number of readings.
    EXPECT_DOUBLE_EQ(plain->Sum(), module(0)->ReadType()->ReadSum(long(plain->SumCounts()), plain->ReadingCount()));
    EXPECT_EQ(plain->DiffCounts(), 800);

    // The second mode keeps only minimum and maximum, so the encoder's sum and reading count stay
    // 0.
    const ModuleDifference* counted = encoder()->Difference();
    EXPECT_EQ(counted->Error(), eKyraxErrors(0));
    EXPECT_EQ(counted->MinCounts(), -50);
    EXPECT_EQ(counted->MaxCounts(), 250);
    EXPECT_EQ(counted->DiffCounts(), 300);
    EXPECT_EQ(counted->ReadingCount(), 0);
    EXPECT_EQ(counted->SumCounts(), 0);

    // Prepare each, start, stop, read each, then one reading of each that is
    // thrown away: the first read command for the first mode, the second for
    // the second.
    EXPECT_EQ(collectionLetters(s.controller()), "FFFFFOHDDDDX1111L");
    // The encoder's X and L payloads are exactly two bytes each, with 5 as the second byte.
    EXPECT_EQ(payloadsOf(s.controller(), "X"), (std::vector<Bytes>{{'X', 5}}));
    EXPECT_EQ(payloadsOf(s.controller(), "L"), (std::vector<Bytes>{{'L', 5}}));
}

TEST_F(DifferenceRun, EncoderRangeConditionComesFromItsRefusalAndResultsStartOverEachRun)
{
    // The encoder alone takes part here. An under-range reading leaves both counts at 0, even
    // though 10 follows it.
    encoder()->Difference()->setEnabled(true);
    script(4, {ReadingStep::underRange(), ReadingStep::counts(10)});
    difference->Start();
    waitForReadings(4, 3);
    difference->Stop();
    const ModuleDifference* result = encoder()->Difference();
    EXPECT_EQ(result->Error(), eKyraxErrors::UnderRange);
    EXPECT_EQ(result->MinCounts(), 0);
    EXPECT_EQ(result->MaxCounts(), 0);

    // The next run starts with no error.
    script(4, {ReadingStep::counts(40), ReadingStep::counts(-60)});
    difference->Start();
    // Start clears the previous run's error before any reading is taken.
    EXPECT_EQ(result->Error(), eKyraxErrors(0));
    waitForReadings(4, 3);
    difference->Stop();
    EXPECT_EQ(result->Error(), eKyraxErrors(0));
    EXPECT_EQ(result->MinCounts(), -60);
    EXPECT_EQ(result->MaxCounts(), 40);
}

TEST_F(DifferenceRun, ModuleErrorIsKeptAndTheOtherModulesAreStillRead)
{
    for (int i : {0, 1})
        module(i)->Difference()->setEnabled(true);
    // The probe reports module error 0x07 in the middle of its script. That error is kept as
    // 0x2107 and its counts are dropped, while probe 1 is still read normally.
    script(0, {ReadingStep::counts(10), ReadingStep::moduleError(0x07), ReadingStep::counts(30)});
    script(1, {ReadingStep::counts(5), ReadingStep::counts(6)});
    difference->Start();
    waitForReadings(0, 4);
    waitForReadings(1, 3);
    difference->Stop();
    EXPECT_EQ(int(module(0)->Difference()->Error()), 0x2107);
    EXPECT_EQ(module(0)->Difference()->ReadingCount(), 0);
    EXPECT_EQ(module(0)->Difference()->DiffCounts(), 0);
    EXPECT_EQ(module(1)->Difference()->Error(), eKyraxErrors(0));
    EXPECT_EQ(module(1)->Difference()->MinCounts(), 5);
    EXPECT_EQ(module(1)->Difference()->MaxCounts(), 6);

    // A module that does not answer keeps the timeout.
    difference->Start();
    s.module("DPROBE0001").setSilent(true);
    difference->Stop();
    EXPECT_EQ(module(0)->Difference()->Error(), eKyraxErrors::Timeout);
    EXPECT_EQ(module(1)->Difference()->Error(), eKyraxErrors(0));
    EXPECT_EQ(state(), eOperationState::Idle);
}

TEST_F(DifferenceRun, StartRefusesACollectionThatCannotRunBeforeSendingAnything)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string refusal;
    };
    // The cast to the DP kind gives access to setResolution. The refusal text names this probe by
    // its serial, DPROBE0002.
    KyraxModuleDP* probe = dynamic_cast<KyraxModuleDP*>(module(1));
    ASSERT_NE(probe, nullptr);
    // In the last two cases module 0 is also enabled, so the refusal comes from the named fault
    // and not from having nothing enabled.
    const std::vector<Case> cases = {
        {"nothing enabled", [] {}, "No modules difference enabled"},
        {"module that lost its difference mode",
         [&] {
             module(0)->Difference()->setEnabled(true);
             encoder()->Difference()->setEnabled(true);
             encoder()->Difference()->setDifferenceMode(eDifferenceMode::ModeNone);
         },
         "Difference enabled module is not difference mode capable!"},
        {"probe no longer at 14 bits",
         [&] {
             module(0)->Difference()->setEnabled(true);
             probe->Difference()->setEnabled(true);
             probe->setResolution(eResolution::res16Bit);
         },
         "DPROBE0002 is not set to 14bit resolution."},
    };
    // Each case clears the trace before Start so that nothing sent earlier can hide a request.
    // Afterwards the case restores every enable flag, the encoder's mode and the probe's
    // resolution, so the next case starts from the fixture's defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        s.controller().clearTrace();
        EXPECT_EQ(refusalOf([&] { difference->Start(); }), c.refusal);
        EXPECT_EQ(collectionLetters(s.controller()), "");
        EXPECT_EQ(state(), eOperationState::Idle);
        EXPECT_EQ(difference->Status(), eDifferenceModeStatus::None);
        for (int i = 0; i < s.network->ModuleCount(); ++i)
            module(i)->Difference()->setEnabled(false);
        encoder()->Difference()->setDifferenceMode(eDifferenceMode::Mode2);
        probe->setResolution(eResolution::res14Bit);
    }
}

// Stop without a prior Start sends nothing to the modules and leaves the status at None, even with
// a module enabled.
TEST_F(DifferenceRun, StopWithoutACollectionDoesNothing)
{
    module(0)->Difference()->setEnabled(true);
    EXPECT_NO_THROW(difference->Stop());
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(difference->Status(), eDifferenceModeStatus::None);
    EXPECT_EQ(refusalOf([&] { module(0)->Difference()->ReadDifference(); }),
              "Read difference called for a module not running difference mode.");
}

// During a run, only the modules taking part are blocked. Modules 5 and 2 still answer single
// readings, while module 0 refuses. Changing the enable flag of a module outside the run is
// refused, and so is a second Start. Only disabling a module that is taking part is accepted.
TEST_F(DifferenceRun, OnlyTheModulesTakingPartAreKeptFromSingleReadings)
{
    module(0)->Difference()->setEnabled(true);
    module(1)->Difference()->setEnabled(true);
    script(5, {ReadingStep::counts(77)});
    script(2, {ReadingStep::counts(88)});
    difference->Start();

    EXPECT_EQ(module(5)->ReadingInCounts(), 77);
    EXPECT_EQ(module(2)->ReadingInCounts(), 88);
    EXPECT_EQ(refusalOf([&] { module(0)->ReadingInCounts(); }),
              "Cannot perform an kyrax read during an kyrax difference operation");
    EXPECT_EQ(refusalOf([&] { module(2)->Difference()->setEnabled(true); }),
              "Cannot change module enable state during an kyrax operation");
    EXPECT_EQ(refusalOf([&] { difference->Start(); }),
              "Cannot start a difference operation whilst performing an kyrax operation");
    // Leaving is allowed: the module is not read at stop.
    module(1)->Difference()->setEnabled(false);
    // Disabling module 1 lowers Count to 1, so Stop sends a single D request.
    EXPECT_EQ(difference->Count(), 1);
    s.controller().clearTrace();
    difference->Stop();
    EXPECT_EQ(payloadsOf(s.controller(), "D"), (std::vector<Bytes>{{'D', 1}}));
    EXPECT_EQ(module(0)->Difference()->Status(), eDifferenceModeStatus::Reset);
    // After Stop, module 0 takes single readings again.
    EXPECT_NO_THROW(module(0)->ReadingInCounts());
}

// Module 0's mode is removed after Start, so Stop throws while reading it. Even so, the network is
// left Idle and Stopped, module 0 reports Reset, and module 1 has still been read, with its 321.
TEST_F(DifferenceRun, ModuleThatCannotBeReadStillLetsTheNetworkGo)
{
    module(0)->Difference()->setEnabled(true);
    module(1)->Difference()->setEnabled(true);
    script(1, {ReadingStep::counts(321)});
    difference->Start();
    // The module's kind no longer knows a difference mode.
    module(0)->Difference()->setDifferenceMode(eDifferenceMode::ModeNone);
    EXPECT_EQ(refusalOf([&] { difference->Stop(); }), "Internal Error: Unexpected difference mode.");
    EXPECT_EQ(state(), eOperationState::Idle);
    EXPECT_EQ(difference->Status(), eDifferenceModeStatus::Stopped);
    EXPECT_EQ(module(0)->Difference()->Status(), eDifferenceModeStatus::Reset);
    EXPECT_EQ(module(1)->Difference()->MaxCounts(), 321);
    EXPECT_EQ(module(1)->Difference()->Status(), eDifferenceModeStatus::Reset);
}

} // namespace
