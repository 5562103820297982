// Buffered collections run end to end against simulated modules: the
// commands each step sends, the readings collected at stop, and what a stop
// reports about modules whose buffers cannot be read.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"
#include "NetworkBuffered.h"
#include "NetworkDifference.h"

#include <algorithm>
#include <cstdlib>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

using namespace std::chrono_literals;

// One KTU on the simulator's clock.
constexpr std::chrono::nanoseconds Ktu{102400};

// The action is the third payload byte. A shorter W payload is recorded as -1, so that it still
// shows up in order.
std::vector<int> controlActions(const kyraxsim::ControllerHandle& controller)
{
    std::vector<int> actions;
    for (const Bytes& p : payloadsOf(controller, "W"))
        actions.push_back(p.size() > 2 ? p[2] : -1);
    return actions;
}

// The host's requests in order, as "V<address>:<mode>=<value>" for set
// modes, "W<action>" for controls and "idle" for the controller's idle
// command; other requests are left out.
std::vector<std::string> bufferedRequests(const kyraxsim::ControllerHandle& controller)
{
    std::vector<std::string> requests;
    for (const kyraxsim::TraceEntry& entry : controller.trace()) {
        // Only what the host sent to the controller is kept.
        if (entry.direction != kyraxsim::TraceEntry::Direction::Received || entry.bytes.empty())
            continue;
        const Bytes& b = entry.bytes;
        if (b[0] == 0x10) {
            requests.push_back("idle");
            continue;
        }
        // A first byte of 0x02 puts the module bytes at 3, and 0x00 puts them at 2. Any other
        // first byte sets start to the size, so neither branch below matches and the entry is
        // skipped.
        const std::size_t start = b[0] == 0x02 ? 3 : b[0] == 0x00 ? 2 : b.size();
        // The value is read little-endian from the fifth and sixth bytes, skipping the fourth. For
        // example, 'V', 4, 77, 0, 7, 0 becomes "V4:77=7".
        if (b.size() >= start + 6 && b[start] == 'V')
            requests.push_back("V" + std::to_string(b[start + 1]) + ":" + std::to_string(b[start + 2]) + "=" +
                               std::to_string(b[start + 4] | b[start + 5] << 8));
        else if (b.size() >= start + 3 && b[start] == 'W')
            requests.push_back("W" + std::to_string(b[start + 2]));
    }
    return requests;
}

std::vector<int> countsOf(const ModuleBuffered* buffered)
{
    std::vector<int> counts;
    // Readings in buffer order, oldest first.
    for (int i = 0; i < buffered->BufferedDataLength(); ++i)
        counts.push_back(buffered->GetBufferedItem(i).counts);
    return counts;
}

class BufferedRun : public ::testing::Test {
protected:
    // Three probes and an encoder interface module to pace the grid.
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c =
            ethernetController({moduleSpec(ModuleKind::DP, "RUNPROBE01"), moduleSpec(ModuleKind::DP, "RUNPROBE02"),
                                moduleSpec(ModuleKind::DP, "RUNPROBE03"), moduleSpec(ModuleKind::EIM, "RUNMASTER4")});
        // Two speeds to reset at connect instead of three.
        c.typeCode = "ETHI";
        return c;
    }
    BufferedRun() : s(bench())
    {
        s.findModules();
        buffered = s.network->Buffered();
    }
    void SetUp() override { ASSERT_EQ(s.network->ModuleCount(), 4); }

    KyraxModule* module(int index) { return s.network->GetModule(unsigned(index)); }
    // Simulator modules are taken by bench position, so device(i) is the same module as module(i).
    kyraxsim::ModuleHandle device(int index) { return s.controller().module(std::size_t(index)); }
    void take(int index, eBufferedMode mode)
    {
        module(index)->Buffered()->setEnabled(true);
        module(index)->Buffered()->setMode(mode);
    }
    void script(int index, std::vector<ReadingStep> steps)
    {
        device(index).setReading(kyraxsim::ReadingSource::scripted(std::move(steps)));
    }
    // Lets the module's Sync grid pass `points` points on the simulator's
    // own clock, so that the stop finds at least that many readings.
    void waitForGridPoints(int index, int points)
    {
        // The grid has passed when the time since syncStart reaches points times the module's KTUs
        // times one KTU. For example, 6 points at 40 KTUs is 6 × 40 × 102400 ns, about 24.6 ms.
        const auto gridPassed = [&] {
            const kyraxsim::ModuleState state = device(index).state();
            return state.syncRunning &&
                   std::chrono::steady_clock::now() - state.syncStart >= Ktu * state.ktus * points;
        };
        // A fatal failure here ends only this helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(waitUntil(gridPassed));
    }
    eOperationState state() { return s.network->Configuration()->OperationState; }
    // A broadcast gets no answer, so the host may be done with it before the
    // simulator has seen it: waits until `action` is the last control traced.
    void waitForLastControl(int action)
    {
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<int> actions = controlActions(s.controller());
            return !actions.empty() && actions.back() == action;
        }));
    }

    SimulatedNetwork s;
    NetworkBuffered* buffered = nullptr;
};

TEST_F(BufferedRun, SyncModulesCollectTheirGridReadingsInOrder)
{
    take(0, eBufferedMode::Sync);
    take(1, eBufferedMode::Sync);
    // Module 0 keeps its KTUs (40, as "V1:11=40" below shows), so module 1's grid step is twice as
    // long.
    module(1)->Buffered()->setKTUs(80);
    script(0, {ReadingStep::counts(10), ReadingStep::counts(20), ReadingStep::counts(30), ReadingStep::counts(-5)});
    script(1, {ReadingStep::counts(7000), ReadingStep::counts(7001)});

    buffered->Start();
    EXPECT_EQ(buffered->Status(), eBufferedModeStatus::Reading);
    EXPECT_EQ(state(), eOperationState::BufferedActive);
    EXPECT_EQ(module(0)->Buffered()->Status(), eBufferedModeStatus::Reading);
    // Six points of module 0 and three of module 1 cover about the same time, so a single stop
    // finds both minimums.
    waitForGridPoints(0, 6);
    waitForGridPoints(1, 3);
    buffered->Stop();
    // Stop may return before the simulator has seen its last broadcast, so the test waits for W0.
    waitForLastControl(0);

    EXPECT_EQ(buffered->Status(), eBufferedModeStatus::Finished);
    EXPECT_EQ(state(), eOperationState::Idle);
    EXPECT_EQ(module(0)->Buffered()->Status(), eBufferedModeStatus::Finished);
    // Every reading the module took, oldest first; the script's last step
    // repeats.
    const std::vector<int> first = countsOf(module(0)->Buffered());
    // The host collected exactly as many readings as the simulator says it took: none lost and
    // none extra.
    ASSERT_EQ(first.size(), device(0).state().bufferedTaken);
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 4), (std::vector<int>{10, 20, 30, -5}));
    for (std::size_t i = 4; i < first.size(); ++i)
        EXPECT_EQ(first[i], -5) << i;
    const std::vector<int> second = countsOf(module(1)->Buffered());
    ASSERT_EQ(second.size(), device(1).state().bufferedTaken);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second[0], 7000);
    EXPECT_EQ(second[1], 7001);

    EXPECT_EQ(bufferedRequests(s.controller()),
              (std::vector<std::string>{"V1:11=40", "V2:11=80", "W1", "W2", "W2", "W0"}));
    EXPECT_FALSE(device(0).state().syncRunning);
    EXPECT_EQ(device(0).state().bufferedMode, kyraxsim::ModuleState::BufferedMode::None);
    // Each module's buffer is read until it reports that it is empty.
    const std::vector<Bytes> reads = payloadsOf(s.controller(), "2");
    ASSERT_FALSE(reads.empty());
    // The first buffer read goes to address 1, which is module 0.
    EXPECT_EQ(reads.front(), (Bytes{'2', 1}));
}

TEST_F(BufferedRun, SampleModulesTakeOneReadingPerTriggerPacedByTheMaster)
{
    take(0, eBufferedMode::Sample);
    take(1, eBufferedMode::Sample);
    script(0, {ReadingStep::counts(100), ReadingStep::counts(101), ReadingStep::counts(102)});
    script(1, {ReadingStep::counts(-200), ReadingStep::counts(-201), ReadingStep::counts(-202)});
    // Index 3, the encoder interface module, is address 4 on the wire.
    buffered->setMasterIndex(3);

    buffered->Start();
    EXPECT_TRUE(module(3)->Buffered()->IsMaster());
    EXPECT_TRUE(device(3).state().bufferedMaster);
    // Sample modules need no grid: no start control. The master gets its
    // TxSample and is made master, then the controller is set idle.
    EXPECT_EQ(bufferedRequests(s.controller()),
              (std::vector<std::string>{"V1:21=0", "V2:21=0", "V4:77=1", "V4:75=5", "idle"}));

    s.controller().clearTrace();
    // Each trigger is one W3 broadcast, which each Sample module turns into one reading.
    for (int i = 0; i < 3; ++i)
        buffered->Sample();
    buffered->Stop();
    waitForLastControl(0);

    EXPECT_EQ(countsOf(module(0)->Buffered()), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(countsOf(module(1)->Buffered()), (std::vector<int>{-200, -201, -202}));
    EXPECT_FALSE(module(3)->Buffered()->IsMaster());
    EXPECT_FALSE(device(3).state().bufferedMaster);
    // The stop clears the master with two "V4:0=0" requests before the same W2, W2, W0 ending as
    // the Sync run.
    EXPECT_EQ(bufferedRequests(s.controller()),
              (std::vector<std::string>{"W3", "W3", "W3", "V4:0=0", "V4:0=0", "W2", "W2", "W0"}));
}

TEST_F(BufferedRun, MasterThatRefusesItsTxSampleIsLeftOutAndTheCollectionRuns)
{
    take(0, eBufferedMode::Sample);
    buffered->setMasterIndex(3);
    // With the master silent, its TxSample goes unanswered, so "V4:75=5" is never sent and module
    // 3 is not made master. The run starts anyway.
    s.module("RUNMASTER4").setSilent(true);
    buffered->Start();
    EXPECT_FALSE(module(3)->Buffered()->IsMaster());
    EXPECT_EQ(bufferedRequests(s.controller()), (std::vector<std::string>{"V1:21=0", "V4:77=1", "idle"}));
    buffered->Sample();
    // Waits for the trigger's W3 before clearing the trace, so that it cannot show up among the
    // stop's requests.
    waitForLastControl(3);
    s.controller().clearTrace();
    buffered->Stop();
    waitForLastControl(0);
    // A master never set up is not cleared.
    EXPECT_EQ(bufferedRequests(s.controller()), (std::vector<std::string>{"W2", "W2", "W0"}));
    // One trigger gave one reading even without a master.
    EXPECT_EQ(module(0)->Buffered()->BufferedDataLength(), 1);
}

TEST_F(BufferedRun, SampleNeedsAModuleThatSamplesOnTrigger)
{
    take(0, eBufferedMode::Sync);
    buffered->Start();
    // While running, a collection with only Sync modules has nothing to trigger. After Stop, the
    // refusal changes to the not-running one.
    EXPECT_EQ(refusalOf([&] { buffered->Sample(); }), "No modules configured to sample in buffered mode.");
    buffered->Stop();
    EXPECT_EQ(refusalOf([&] { buffered->Sample(); }), "Cannot sample, buffered mode is not running.");
}

TEST_F(BufferedRun, RunningCollectionKeepsReadingsSettingsAndOtherModesAway)
{
    take(0, eBufferedMode::Sample);
    // Module 1 has difference enabled, so the refused difference Start below would otherwise have
    // something to run.
    module(1)->Difference()->setEnabled(true);
    buffered->Start();
    ModuleBuffered* settings = module(2)->Buffered();
    const std::vector<std::pair<std::string, std::function<void()>>> refused = {
        {"Cannot perform an kyrax read during an kyrax operation", [&] { module(0)->ReadingInCounts(); }},
        {"Cannot perform an kyrax read during an kyrax operation", [&] { module(2)->ReadingInUnits(); }},
        {"Cannot start buffered whilst the network is busy", [&] { buffered->Start(); }},
        {"Cannot start a difference operation whilst performing an kyrax operation",
         [&] { s.network->Difference()->Start(); }},
        {"Cannot change module buffered state whilst the network is busy", [&] { settings->setEnabled(true); }},
        {"Cannot change buffered mode whilst the network is busy", [&] { settings->setMode(eBufferedMode::Sync); }},
        {"Cannot change KTUs whilst the network is busy", [&] { settings->setKTUs(80); }},
        {"Cannot change KTUs whilst the network is busy", [&] { settings->setReadingInterval(8192); }},
        {"Cannot change TxSample whilst the network is busy", [&] { settings->setTxSample(3); }},
        {"Cannot change the buffered master whilst the network is busy", [&] { buffered->setMasterIndex(3); }},
    };
    s.controller().clearTrace();
    for (const auto& [message, operation] : refused)
        EXPECT_EQ(refusalOf(operation), message);
    // None of the refused operations reached a module.
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(state(), eOperationState::BufferedActive);
    buffered->Stop();
    // Idle again: a single reading goes through.
    script(2, {ReadingStep::counts(1234)});
    EXPECT_EQ(module(2)->ReadingInCounts(), 1234);
}

TEST_F(BufferedRun, RangeMarksReadAsZeroAndFullScale)
{
    take(0, eBufferedMode::Sample);
    script(0, {ReadingStep::underRange(), ReadingStep::overRange(), ReadingStep::counts(100),
               ReadingStep::counts(-100)});
    buffered->Start();
    for (int i = 0; i < 4; ++i)
        buffered->Sample();
    buffered->Stop();

    const ModuleBuffered* collected = module(0)->Buffered();
    const KyraxReadType* format = module(0)->ReadType();
    struct Expected {
        int counts;
        eKyraxErrors error;
    };
    // Under-range reads as 0 and over-range as 16384, which is 2 to the 14th: full scale for the
    // 14-bit resolution that buffered mode requires. Both carry their error.
    const std::vector<Expected> expected = {{0, eKyraxErrors::UnderRange},
                                            {16384, eKyraxErrors::OverRange},
                                            {100, eKyraxErrors(0)},
                                            {-100, eKyraxErrors(0)}};
    ASSERT_EQ(collected->BufferedDataLength(), 4);
    int count = -1;
    // The array is allocated so that the caller releases it with std::free (898). count receives
    // the number of readings.
    ModuleReading* array = collected->GetBufferedDataArray(count);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        const ModuleReading item = collected->GetBufferedItem(i);
        EXPECT_EQ(item.counts, expected[std::size_t(i)].counts) << i;
        EXPECT_EQ(item.error, expected[std::size_t(i)].error) << i;
        // Units come from the module's read type applied to the expected counts, so the range
        // marks must convert too.
        EXPECT_DOUBLE_EQ(item.units, format->Read(expected[std::size_t(i)].counts)) << i;
        EXPECT_EQ(array[i].counts, item.counts) << i;
        EXPECT_EQ(array[i].error, item.error) << i;
        EXPECT_DOUBLE_EQ(array[i].units, item.units) << i;
    }
    std::free(array);
    // Full scale and zero give different units, so the units checks above can tell the two marks
    // apart.
    EXPECT_NE(format->Read(16384), format->Read(0));

    // Indexes outside 0 to 3 are refused with the buffer's size in the message, and -1 is no
    // exception.
    EXPECT_EQ(refusalOf([&] { collected->GetBufferedItem(4); }),
              "No buffered reading at index 4: the module holds 4 readings.");
    EXPECT_EQ(refusalOf([&] { collected->GetBufferedItem(-1); }),
              "No buffered reading at index -1: the module holds 4 readings.");
}

TEST_F(BufferedRun, ModuleWithoutReadingsGivesNoArray)
{
    int count = -1;
    // Before any run, the array is null and count is set to 0 rather than left at -1.
    EXPECT_EQ(module(0)->Buffered()->GetBufferedDataArray(count), nullptr);
    EXPECT_EQ(count, 0);

    // A Sample module never triggered has an empty buffer after the run too.
    take(0, eBufferedMode::Sample);
    buffered->Start();
    buffered->Stop();
    count = -1;
    EXPECT_EQ(module(0)->Buffered()->GetBufferedDataArray(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(module(0)->Buffered()->Status(), eBufferedModeStatus::Finished);
}

TEST_F(BufferedRun, OverflowedBufferIsStillReadOut)
{
    take(0, eBufferedMode::Sample);
    take(1, eBufferedMode::Sample);
    // A capacity of 2 means the third trigger's reading has no room.
    device(0).setBufferCapacity(2);
    script(0, {ReadingStep::counts(1), ReadingStep::counts(2), ReadingStep::counts(3)});
    buffered->Start();
    for (int i = 0; i < 3; ++i)
        buffered->Sample();
    buffered->Stop();
    // The module says its buffer was full, then hands over what it kept.
    EXPECT_EQ(countsOf(module(0)->Buffered()), (std::vector<int>{1, 2}));
    // The simulator counted the one reading that it dropped.
    EXPECT_EQ(device(0).state().bufferedDropped, 1u);
    // Which module lost readings is kept until the next collection starts.
    EXPECT_TRUE(module(0)->Buffered()->BufferOverflowed());
    EXPECT_FALSE(module(1)->Buffered()->BufferOverflowed());
    EXPECT_EQ(module(1)->Buffered()->BufferedDataLength(), 3);
    // A new Start clears the flag. It stays clear after a Stop that lost nothing.
    buffered->Start();
    EXPECT_FALSE(module(0)->Buffered()->BufferOverflowed());
    buffered->Stop();
    EXPECT_FALSE(module(0)->Buffered()->BufferOverflowed());
}

TEST_F(BufferedRun, StopReportsEachModuleThatCouldNotBeReadAndKeepsTheOthers)
{
    for (int i : {0, 1, 2})
        take(i, eBufferedMode::Sample);
    script(0, {ReadingStep::counts(11), ReadingStep::counts(12)});
    // A module error taken into the buffer in place of the second reading.
    script(1, {ReadingStep::counts(21), ReadingStep::moduleError(0x07), ReadingStep::counts(23)});
    script(2, {ReadingStep::counts(31), ReadingStep::counts(32)});
    buffered->Start();
    buffered->Sample();
    buffered->Sample();
    // Silenced after the triggers, so its buffer holds readings that cannot be read out at stop.
    s.module("RUNPROBE03").setSilent(true);

    const std::string expected = "Read Buffered Error: " + GetErrorDescriptionInternal(0x2107) + "\n" +
                                 "Read Buffered Error: Timeout Reading Module RUNPROBE03\n";
    // Stop reports one line for each module that failed, and still finishes the collection for all
    // of them.
    EXPECT_EQ(refusalOf([&] { buffered->Stop(); }), expected);
    waitForLastControl(0);
    EXPECT_EQ(state(), eOperationState::Idle);
    EXPECT_EQ(buffered->Status(), eBufferedModeStatus::Finished);
    EXPECT_EQ(countsOf(module(0)->Buffered()), (std::vector<int>{11, 12}));
    EXPECT_EQ(countsOf(module(1)->Buffered()), (std::vector<int>{21}));
    EXPECT_EQ(module(2)->Buffered()->BufferedDataLength(), 0);
    // The silent module was asked twice, then given up.
    const std::vector<Bytes> reads = payloadsOf(s.controller(), "2");
    // "2" with address 3 is the buffer read to the silent module, which was sent twice before it
    // was given up.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), Bytes{'2', 3}), 2);
}

TEST_F(BufferedRun, OneTimeoutIsReadAgainAndTheLossIsReported)
{
    // More readings than one answer carries: the answer lost to the timeout
    // takes its readings with it, the next one brings the rest, and the stop
    // says that the module's readings are incomplete.
    constexpr int Samples = 130;
    std::vector<ReadingStep> steps;
    for (int i = 1; i <= Samples; ++i)
        steps.push_back(ReadingStep::counts(i));
    take(0, eBufferedMode::Sample);
    script(0, steps);
    buffered->Start();
    for (int i = 0; i < Samples; ++i)
        buffered->Sample();
    waitForLastControl(3);
    s.controller().clearTrace();
    // The first buffer answer after the stop is lost and must be asked for again.
    s.controller().faults().dropNextAnswers(1);
    EXPECT_EQ(refusalOf([&] { buffered->Stop(); }), "Read Buffered Error: Timeout Reading Module RUNPROBE01\n");
    const std::vector<int> kept = countsOf(module(0)->Buffered());
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), std::size_t(Samples));
    // The readings kept are the newest ones, running without a gap up to 130. So the lost answer
    // carried the oldest readings. For example, 126 readings kept would start at 5.
    EXPECT_EQ(kept.back(), Samples);
    EXPECT_EQ(kept.front(), Samples - int(kept.size()) + 1);
    // At least three reads: the one that timed out, the one asked again, and at least one more.
    EXPECT_GE(payloadsOf(s.controller(), "2").size(), 3u);
}

} // namespace
