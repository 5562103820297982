// A buffered collection driven from two threads at once: two stops, a stop
// against the sample triggers, and the collected readings read back while
// the next collection starts and stops. Each scenario runs a few rounds and
// checks what the threads were told and what the modules hold, not only
// that nothing crashed.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "ModuleBuffered.h"
#include "NetworkBuffered.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

constexpr int Rounds = 4;
const std::string NothingThrown = "nothing thrown";
const std::string NotRunning = "Buffered mode not running.";

// Readings that say whose they are and in which order they were taken:
// first, first + step, first + 2 * step, ...
std::vector<ReadingStep> sequence(int first, int step, int count)
{
    std::vector<ReadingStep> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(ReadingStep::counts(first + i * step));
    return steps;
}

std::vector<int> countsOf(const ModuleBuffered* buffered)
{
    std::vector<int> counts;
    for (int i = 0; i < buffered->BufferedDataLength(); ++i)
        counts.push_back(buffered->GetBufferedItem(i).counts);
    return counts;
}

std::vector<int> expectedCounts(int first, int step, int count)
{
    std::vector<int> counts;
    for (int i = 0; i < count; ++i)
        counts.push_back(first + i * step);
    return counts;
}

// The broadcast controls the host sent, by action.
int controlsSent(const kyraxsim::ControllerHandle& controller, int action)
{
    int sent = 0;
    for (const Bytes& p : payloadsOf(controller, "W"))
        if (p.size() > 2 && p[2] == action)
            ++sent;
    return sent;
}

class BufferedThreads : public ::testing::Test {
protected:
    static constexpr int FirstOfModule[2] = {1000, -1000};
    static constexpr int StepOfModule[2] = {1, -1};

    BufferedThreads() : s(bench())
    {
        s.findModules();
        buffered = s.network->Buffered();
    }
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c =
            ethernetController({moduleSpec(ModuleKind::DP, "THRPROBE01"), moduleSpec(ModuleKind::DP, "THRPROBE02")});
        c.typeCode = "ETHI";
        return c;
    }
    void SetUp() override
    {
        ASSERT_EQ(s.network->ModuleCount(), 2);
        for (int i = 0; i < 2; ++i) {
            module(i)->Buffered()->setEnabled(true);
            module(i)->Buffered()->setMode(eBufferedMode::Sample);
        }
    }
    KyraxModule* module(int index) { return s.network->GetModule(unsigned(index)); }
    // Each module counts from its own start in its own direction, so a
    // reading shows whose it is and where in the run it was taken.
    void scriptModules(int readings)
    {
        for (int i = 0; i < 2; ++i)
            s.controller().module(std::size_t(i)).setReading(
                kyraxsim::ReadingSource::scripted(sequence(FirstOfModule[i], StepOfModule[i], readings)));
    }
    void expectModulesHold(int readings)
    {
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(countsOf(module(i)->Buffered()), expectedCounts(FirstOfModule[i], StepOfModule[i], readings))
                << "module " << i;
    }
    void expectStopped()
    {
        EXPECT_EQ(buffered->Status(), eBufferedModeStatus::Finished);
        EXPECT_EQ(s.network->Configuration()->OperationState, eOperationState::Idle);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(module(i)->Buffered()->Status(), eBufferedModeStatus::Finished) << "module " << i;
    }

    SimulatedNetwork s;
    NetworkBuffered* buffered = nullptr;
};

TEST_F(BufferedThreads, TwoStopsEndTheCollectionOnce)
{
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        constexpr int Samples = 5;
        scriptModules(Samples);
        buffered->Start();
        for (int i = 0; i < Samples; ++i)
            buffered->Sample();
        s.controller().clearTrace();

        std::string first;
        std::string second;
        std::thread other([&] { second = refusalOf([&] { buffered->Stop(); }); });
        first = refusalOf([&] { buffered->Stop(); });
        other.join();

        // The later Stop waits for the earlier one and returns once the
        // collection has stopped; one that comes after it is told that
        // nothing runs. Never both refused.
        EXPECT_TRUE(first == NothingThrown || first == NotRunning) << first;
        EXPECT_TRUE(second == NothingThrown || second == NotRunning) << second;
        EXPECT_TRUE(first == NothingThrown || second == NothingThrown);
        // One stop went to the modules: two stop controls and one end.
        ASSERT_TRUE(waitUntil([&] { return controlsSent(s.controller(), 0) >= 1; }));
        EXPECT_EQ(controlsSent(s.controller(), 2), 2);
        EXPECT_EQ(controlsSent(s.controller(), 0), 1);
        expectStopped();
        expectModulesHold(Samples);
    }
}

TEST_F(BufferedThreads, StopDuringTheStartEndsTheCollectionItStarted)
{
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scriptModules(1);
        s.controller().clearTrace();
        // The first module answers its buffered mode late, which keeps the
        // start busy while the stop comes.
        s.controller().faults().delayNext(150);
        std::string started;
        std::thread starter([&] { started = refusalOf([&] { buffered->Start(); }); });
        EXPECT_TRUE(waitUntil(
            [&] { return s.network->Configuration()->OperationState == eOperationState::BufferedActive; }));
        const std::string stopped = refusalOf([&] { buffered->Stop(); });
        starter.join();

        EXPECT_EQ(started, NothingThrown);
        EXPECT_EQ(stopped, NothingThrown);
        expectStopped();
        // The stop followed the whole start: both modules were put into
        // buffered mode, then the collection was stopped and ended, and no
        // module is left in buffered mode.
        ASSERT_TRUE(waitUntil([&] { return controlsSent(s.controller(), 0) >= 1; }));
        std::string letters;
        for (const Bytes& p : payloadsOf(s.controller(), "VW"))
            letters += char(p[0]);
        EXPECT_EQ(letters, "VVWWW");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(s.controller().module(std::size_t(i)).state().bufferedMode,
                      kyraxsim::ModuleState::BufferedMode::None)
                << "module " << i;
    }
}

TEST_F(BufferedThreads, SampleTriggersAgainstAStopAreTakenOrRefused)
{
    constexpr int MostTriggers = 200; // well inside the modules' buffers
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scriptModules(MostTriggers);
        buffered->Start();

        std::atomic<int> taken{0};
        std::vector<std::string> refusals;
        std::thread sampler([&] {
            for (int i = 0; i < MostTriggers; ++i) {
                const std::string outcome = refusalOf([&] { buffered->Sample(); });
                if (outcome != NothingThrown) {
                    refusals.push_back(outcome);
                    break;
                }
                ++taken;
            }
        });
        // Stops while the triggers are being sent.
        EXPECT_TRUE(waitUntil([&] { return taken > 0; }));
        const std::string stopped = refusalOf([&] { buffered->Stop(); });
        sampler.join();

        EXPECT_EQ(stopped, NothingThrown);
        for (const std::string& refusal : refusals)
            EXPECT_EQ(refusal, "Cannot sample, buffered mode is not running.");
        expectStopped();
        // Every trigger that was not refused reached the modules before the
        // stop, and each module kept its own readings in order.
        expectModulesHold(taken);
    }
}

TEST_F(BufferedThreads, CollectedReadingsAreReadBackAsOneSetWhileTheNextRunStartsAndStops)
{
    // More readings than one answer of the module carries, so a stop reads
    // each buffer in several parts.
    constexpr int Samples = 150;
    scriptModules(Samples);
    std::atomic<bool> done{false};
    std::atomic<int> arraysRead{0};
    std::vector<std::string> faults;
    const ModuleBuffered* collected = module(0)->Buffered();
    std::thread reader([&] {
        while (!done && faults.size() < 5) {
            int count = -1;
            ModuleReading* array = nullptr;
            const std::string outcome = refusalOf([&] { array = collected->GetBufferedDataArray(count); });
            if (outcome != NothingThrown) {
                faults.push_back("threw: " + outcome);
                continue;
            }
            ++arraysRead;
            // None, or all the readings of one run, in the order taken.
            if (count != 0 && count != Samples)
                faults.push_back("a set of " + std::to_string(count) + " readings");
            for (int i = 0; i < count && count == Samples; ++i)
                if (array[i].counts != FirstOfModule[0] + i) {
                    faults.push_back("reading " + std::to_string(i) + " is " + std::to_string(array[i].counts));
                    break;
                }
            std::free(array);
        }
    });
    for (int round = 0; round < Rounds; ++round) {
        scriptModules(Samples);
        buffered->Start();
        for (int i = 0; i < Samples; ++i)
            buffered->Sample();
        buffered->Stop();
    }
    // The reader has looked at the last set too.
    const int seen = arraysRead;
    EXPECT_TRUE(waitUntil([&] { return arraysRead > seen; }));
    done = true;
    reader.join();

    EXPECT_TRUE(faults.empty()) << faults.front();
    expectStopped();
    expectModulesHold(Samples);
}

} // namespace
