// A difference collection driven from two threads at once: two stops, a
// stop while the start is still preparing the modules, and the results read
// while a stop replaces them. Each scenario runs a few rounds and checks
// what the modules were sent and what the results say, not only that
// nothing crashed.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModule.h"
#include "ModuleDifference.h"
#include "NetworkDifference.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

using namespace std::chrono_literals;

constexpr int Rounds = 4;
constexpr int Probes = 3;
const std::string NothingThrown = "nothing thrown";

// The host's requests of a collection, one letter each: "F" prepare, "O"
// start, "H" stop, "D" read the results, "1" the single reading after.
std::string collectionLetters(const kyraxsim::ControllerHandle& controller)
{
    std::string letters;
    for (const Bytes& p : payloadsOf(controller, "FOHD1"))
        letters += char(p[0]);
    return letters;
}

// What a probe of round `round` keeps: its own band of counts, different in
// every round.
int lowestOf(int probe, int round) { return 1000 * (probe + 1) + 10 * round; }
int highestOf(int probe, int round) { return lowestOf(probe, round) + 500 + round; }

class DifferenceThreads : public ::testing::Test {
protected:
    DifferenceThreads() : s(bench())
    {
        s.findModules();
        difference = s.network->Difference();
    }
    static kyraxsim::ControllerSpec bench()
    {
        kyraxsim::ControllerSpec c = ethernetController({moduleSpec(ModuleKind::DP, "THRDIFF001"),
                                                         moduleSpec(ModuleKind::DP, "THRDIFF002"),
                                                         moduleSpec(ModuleKind::DP, "THRDIFF003")});
        c.typeCode = "ETHI";
        return c;
    }
    void SetUp() override
    {
        ASSERT_EQ(s.network->ModuleCount(), Probes);
        for (int i = 0; i < Probes; ++i)
            module(i)->Difference()->setEnabled(true);
    }
    KyraxModule* module(int index) { return s.network->GetModule(unsigned(index)); }
    kyraxsim::ModuleHandle device(int index) { return s.controller().module(std::size_t(index)); }
    void scriptRound(int round)
    {
        for (int i = 0; i < Probes; ++i)
            device(i).setReading(kyraxsim::ReadingSource::scripted(
                {ReadingStep::counts(highestOf(i, round)), ReadingStep::counts(lowestOf(i, round))}));
    }
    // The modules take a reading each millisecond of their own clock.
    void waitForReadings()
    {
        for (int i = 0; i < Probes; ++i)
            ASSERT_TRUE(waitUntil([&] {
                const kyraxsim::ModuleState state = device(i).state();
                return state.difference == kyraxsim::ModuleState::DifferencePhase::Running &&
                       std::chrono::steady_clock::now() - state.differenceStart >= 5ms;
            }));
    }
    // The collection is over on both sides, and each probe reports its own
    // band of the round.
    void expectStoppedWithResultsOf(int round)
    {
        EXPECT_EQ(difference->Status(), eDifferenceModeStatus::Stopped);
        EXPECT_EQ(s.network->Configuration()->OperationState, eOperationState::Idle);
        for (int i = 0; i < Probes; ++i) {
            SCOPED_TRACE("probe " + std::to_string(i));
            const ModuleDifference* result = module(i)->Difference();
            EXPECT_EQ(result->Status(), eDifferenceModeStatus::Reset);
            EXPECT_NE(device(i).state().difference, kyraxsim::ModuleState::DifferencePhase::Running);
            const DifferenceResults results = result->Results();
            EXPECT_EQ(results.error, eKyraxErrors(0));
            EXPECT_EQ(results.minCounts, lowestOf(i, round));
            EXPECT_EQ(results.maxCounts, highestOf(i, round));
        }
    }

    SimulatedNetwork s;
    NetworkDifference* difference = nullptr;
};

TEST_F(DifferenceThreads, TwoStopsEndTheCollectionOnce)
{
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scriptRound(round);
        difference->Start();
        waitForReadings();
        s.controller().clearTrace();

        std::string second;
        std::thread other([&] { second = refusalOf([&] { difference->Stop(); }); });
        const std::string first = refusalOf([&] { difference->Stop(); });
        other.join();

        // Either Stop may be the one that ends the collection; the other
        // returns once it has, and neither throws.
        EXPECT_EQ(first, NothingThrown);
        EXPECT_EQ(second, NothingThrown);
        EXPECT_EQ(collectionLetters(s.controller()), "HDDD111");
        expectStoppedWithResultsOf(round);
    }
}

TEST_F(DifferenceThreads, StopDuringTheStartEndsTheCollectionItStarted)
{
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        scriptRound(round);
        s.controller().clearTrace();
        // The first module answers its preparation late, which keeps the
        // start busy while the stop comes.
        s.controller().faults().delayNext(150);
        std::string started;
        std::thread starter([&] { started = refusalOf([&] { difference->Start(); }); });
        // The start holds the network from its first step; the stop comes
        // while the modules are still being prepared.
        EXPECT_TRUE(waitUntil(
            [&] { return s.network->Configuration()->OperationState == eOperationState::DifferenceActive; }));
        const std::string stopped = refusalOf([&] { difference->Stop(); });
        starter.join();

        EXPECT_EQ(started, NothingThrown);
        EXPECT_EQ(stopped, NothingThrown);
        // The stop followed the whole start: the modules were started, then
        // stopped and read, and none of them is left collecting.
        EXPECT_EQ(collectionLetters(s.controller()), "FFFOHDDD111");
        EXPECT_EQ(difference->Status(), eDifferenceModeStatus::Stopped);
        EXPECT_EQ(s.network->Configuration()->OperationState, eOperationState::Idle);
        for (int i = 0; i < Probes; ++i) {
            EXPECT_NE(device(i).state().difference, kyraxsim::ModuleState::DifferencePhase::Running) << i;
            EXPECT_EQ(module(i)->Difference()->Status(), eDifferenceModeStatus::Reset) << i;
        }
    }
}

TEST_F(DifferenceThreads, ResultsAreReadAsOneStopsSetWhileTheNextStopReplacesThem)
{
    struct Band {
        int minCounts, maxCounts;
    };
    // What a reader may see of probe 0: the set of the round before (none
    // before the first) or that of the round now being stopped.
    std::atomic<int> round{0};
    std::atomic<bool> done{false};
    std::atomic<int> looks{0};
    std::vector<std::string> faults;
    const auto allowed = [](int r) {
        std::vector<Band> bands;
        bands.push_back(r == 0 ? Band{0, 0} : Band{lowestOf(0, r - 1), highestOf(0, r - 1)});
        bands.push_back({lowestOf(0, r), highestOf(0, r)});
        return bands;
    };
    const ModuleDifference* result = module(0)->Difference();
    std::thread reader([&] {
        while (!done && faults.size() < 5) {
            const int r = round;
            const std::vector<Band> bands = allowed(r);
            const auto isOneOf = [&](auto value) {
                for (const Band& band : bands)
                    if (value(band))
                        return true;
                return false;
            };
            const DifferenceResults set = result->Results();
            if (!isOneOf([&](const Band& b) { return set.minCounts == b.minCounts && set.maxCounts == b.maxCounts; }))
                faults.push_back("round " + std::to_string(r) + ": a set of " + std::to_string(set.minCounts) +
                                 " to " + std::to_string(set.maxCounts));
            else if (set.diffCounts != set.maxCounts - set.minCounts)
                faults.push_back("round " + std::to_string(r) + ": a difference of " +
                                 std::to_string(set.diffCounts));
            const int minCounts = result->MinCounts();
            if (!isOneOf([&](const Band& b) { return minCounts == b.minCounts; }))
                faults.push_back("round " + std::to_string(r) + ": a minimum of " + std::to_string(minCounts));
            ++looks;
        }
    });
    for (int r = 0; r < Rounds; ++r) {
        scriptRound(r);
        difference->Start();
        waitForReadings();
        round = r;
        // The reader looks while the results are still the earlier ones.
        const int seen = looks;
        EXPECT_TRUE(waitUntil([&] { return looks > seen; }));
        difference->Stop();
        const int stopped = looks;
        EXPECT_TRUE(waitUntil([&] { return looks > stopped; }));
    }
    done = true;
    reader.join();

    EXPECT_TRUE(faults.empty()) << faults.front();
    expectStoppedWithResultsOf(Rounds - 1);
}

} // namespace
