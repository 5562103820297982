// A network's dynamic collection used from several threads at once: a
// completion callback that chains collections while another thread reads
// the results, readings taken while the decoder appends, a callback that
// throws, and StopDynamic on the application thread while the callback keeps
// starting the next collection. Each scenario
// runs several rounds against the simulated "ETH2" controller, whose modules
// number their readings, and checks what every thread saw.
#include "../dynamic_stream/DynamicStreamSupport.h"
#include "NetworkConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

using namespace KyraxLibrary;
using namespace KyraxTest;
using namespace std::chrono_literals;

namespace {

// What the chaining callback works on and what it saw. The callback is a
// plain function, so this is shared.
struct Chain {
    std::atomic<KyraxDynamic*> dynamic{nullptr};
    // Collections the chain saw complete; it starts no more once this
    // reaches `limit` (0: no limit).
    std::atomic<int> completed{0};
    std::atomic<int> limit{0};
    // Whether each next collection alternates between 4 and 2 modules.
    std::atomic<bool> alternateModules{false};
    std::atomic<int> refusedStarts{0};

    void reset(KyraxDynamic* on, int rounds, bool alternate)
    {
        dynamic = on;
        completed = 0;
        limit = rounds;
        alternateModules = alternate;
        refusedStarts = 0;
    }
};
Chain chain;

constexpr int ChainSamples = 40;

// Prepares and starts the next collection from the completion callback.
void startNextCollection(int)
{
    const int done = ++chain.completed;
    if (chain.limit > 0 && done >= chain.limit)
        return;
    KyraxDynamic& dynamic = *chain.dynamic;
    try {
        if (chain.alternateModules)
            dynamic.setNumberOfModules(done % 2 == 0 ? 4 : 2);
        dynamic.Prepare();
        dynamic.StartDynamic(startNextCollection);
    } catch (const std::runtime_error&) {
        // A StopDynamic on another thread refuses the start: the chain ends.
        ++chain.refusedStarts;
    }
}

// Reads every reading of `data` and counts those that are not the numbered
// reading of their sample and module.
int misplacedReadings(const KyraxDynamicData& data)
{
    int wrong = 0;
    const int samples = data.ReadingCount();
    for (int k = 0; k < samples; ++k)
        for (int m = 0; m < data.ModuleCount(); ++m) {
            const ModuleReading reading = data.GetItem(m, k);
            if (reading.error != eKyraxErrors::NoError || reading.counts != sequenceValue(k, m))
                ++wrong;
        }
    return wrong;
}

// Runs `operation` on a thread of its own and waits for it, at most `limit`:
// a call that never returns ends the test program instead of hanging it.
void returnsWithin(const char* what, const std::function<void()>& operation, std::chrono::seconds limit)
{
    std::packaged_task<void()> task(operation);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
        std::abort();
    }
    runner.join();
    done.get();
}

// Each scenario leaves no collection running.
class DynamicThreads : public SharedStreamingNetwork {
protected:
    void TearDown() override
    {
        chain.limit = 1;
        dynamic().StopDynamic();
    }
};

TEST_F(DynamicThreads, AnotherThreadReadsEveryChainedCollectionThroughItsSharedData)
{
    constexpr int Collections = 24;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        chain.reset(&dynamic(), Collections, true);
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, ChainSamples});

        std::atomic<bool> chainOver{false};
        std::atomic<int> misplaced{0};
        std::atomic<int> wrongSizes{0};
        std::set<const KyraxDynamicData*> seen;
        dynamic().StartDynamic(startNextCollection);
        std::thread reader([&] {
            // Each pass holds the data of whichever collection is current,
            // while the callback replaces it with the next one's.
            while (!chainOver) {
                const std::shared_ptr<KyraxDynamicData> data = dynamic().SharedDynamicData();
                misplaced += misplacedReadings(*data);
                if (data->ModuleCount() != 2 && data->ModuleCount() != 4)
                    ++wrongSizes;
                seen.insert(data.get());
            }
        });
        const bool finished = waitUntil(
            [] {
                return chain.completed == Collections && dynamic().DynamicState() == eDynamicState::Complete;
            },
            60s);
        chainOver = true;
        reader.join();
        ASSERT_TRUE(finished) << chain.completed << " of " << Collections << " collections completed";

        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(wrongSizes, 0);
        EXPECT_GE(seen.size(), 2u) << "the reader saw only one collection";
        // The last collection is whole and its own: 4 modules after an odd
        // number of completions.
        const std::shared_ptr<KyraxDynamicData> last = dynamic().SharedDynamicData();
        EXPECT_EQ(last->ReadingCount(), ChainSamples);
        EXPECT_EQ(last->ModuleCount(), Collections % 2 == 0 ? 2 : 4);
        EXPECT_EQ(misplacedReadings(*last), 0);
        EXPECT_EQ(last->CollectionStatus(), 0);
        EXPECT_EQ(config()->OperationState, eOperationState::Idle);
        dynamic().setNumberOfModules(4);
    }
}

TEST_F(DynamicThreads, ReadingsTakenWhileTheCollectionRunsAreEveryReadingOnce)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, 0});
        dynamic().StartDynamic();
        const std::shared_ptr<KyraxDynamicData> data = dynamic().SharedDynamicData();
        int next = 0;
        int misplaced = 0;
        std::size_t mostChunks = 0;
        // Takes as the decoder appends, on this thread, until well past the
        // first packets; then the stop, and what arrived meanwhile.
        const auto takeAndCheck = [&] {
            mostChunks = std::max(mostChunks, data->StoredChunks());
            const KyraxDynamicReadings taken = data->TakeReadings();
            if (taken.FirstSample() != next)
                ++misplaced;
            for (int k = taken.FirstSample(); k < taken.EndSample(); ++k)
                for (int m = 0; m < taken.ModuleCount(); ++m)
                    if (taken.GetReadingInCounts(m, k) != sequenceValue(k, m))
                        ++misplaced;
            next = taken.EndSample();
        };
        const bool flowing = waitUntil([&] {
            takeAndCheck();
            return next >= 400 + 200 * round;
        });
        dynamic().StopDynamic();
        takeAndCheck();
        ASSERT_TRUE(flowing) << next << " samples taken";

        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(next, data->ReadingCount());
        EXPECT_EQ(std::uint64_t(next), controller().dynamicStream().samplesSent);
        EXPECT_LE(mostChunks, 2u) << "the data kept readings that had been taken";
        EXPECT_EQ(data->StoredChunks(), 0u);
        EXPECT_EQ(data->CollectionStatus(), 0);
    }
}

namespace {

std::atomic<int> throwingCalls{0};

void throwRuntimeError(int)
{
    ++throwingCalls;
    throw std::runtime_error("the application's own failure");
}

void throwSomethingElse(int)
{
    ++throwingCalls;
    throw 42;
}

} // namespace

TEST_F(DynamicThreads, CallbackThatThrowsIsReportedAndTheNetworkStaysUsable)
{
    const struct {
        void (*callback)(int);
        const char* reported;
    } cases[] = {
        {throwRuntimeError, "the application's own failure"},
        {throwSomethingElse, "not a std::exception"},
        {throwRuntimeError, "the application's own failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        throwingCalls = 0;
        const std::string before = dynamic().LastCallbackError();
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, ChainSamples});
        testing::internal::CaptureStderr();
        dynamic().StartDynamic(c.callback);
        const bool reported = waitUntil([&] { return throwingCalls == 1 && dynamic().LastCallbackError() != before; });
        dynamic().StopDynamic(); // joins the decoder: its report is written
        const std::string written = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(reported) << "calls " << throwingCalls << ", last error '" << dynamic().LastCallbackError() << "'";

        const std::string error = dynamic().LastCallbackError();
        EXPECT_NE(error.find("network 0 'sim'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reported), std::string::npos) << error;
        EXPECT_NE(written.find(error), std::string::npos) << written;
        EXPECT_EQ(dynamic().DynamicState(), eDynamicState::Complete);
        EXPECT_EQ(config()->OperationState, eOperationState::Idle);
        EXPECT_FALSE(dynamic().HoldsStreamThreads());

        // The network goes on: the next collection is whole.
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, ChainSamples});
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));
        EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), ChainSamples);
        expectSequence(*dynamic().DynamicData());
    }
}

TEST_F(DynamicThreads, StopDynamicEndsAChainThatTheCallbackKeepsGoing)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        chain.reset(&dynamic(), 0, false);
        prepare(dynamic(), {eDynamicRate::Rate4K, 4, 0, ChainSamples});
        dynamic().StartDynamic(startNextCollection);
        // A different point of the chain each round.
        const int stopAfter = 1 + round;
        ASSERT_TRUE(waitUntil([&] { return chain.completed >= stopAfter; }, 60s));

        returnsWithin("StopDynamic", [] { dynamic().StopDynamic(); }, 60s);

        // Nothing streams any more, and the chain ended on a refused start.
        EXPECT_NE(dynamic().DynamicState(), eDynamicState::Reading);
        EXPECT_EQ(config()->OperationState, eOperationState::Idle);
        EXPECT_FALSE(config()->DynamicRunning);
        EXPECT_FALSE(dynamic().HoldsStreamThreads());
        EXPECT_FALSE(controller().dynamicStream().streaming);
        EXPECT_EQ(chain.refusedStarts, 1);
        const std::shared_ptr<KyraxDynamicData> last = dynamic().SharedDynamicData();
        EXPECT_EQ(misplacedReadings(*last), 0);
        EXPECT_EQ(last->CollectionStatus(), 0);
    }
}

} // namespace
