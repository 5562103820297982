// The server's dynamic functions over a registry of fake networks: what is in
// progress, starting and stopping all collections, the watcher's callback,
// and the server going away while collections run.
#include "FakeStreamNetwork.h"

#include "KyraxServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

using std::chrono::seconds;

std::atomic<int> firstCalls{0};
std::atomic<int> secondCalls{0};
void firstCallback() { ++firstCalls; }
void secondCallback() { ++secondCalls; }

// Adds a fake network with `probes` probes to the server's registry and
// returns it, still owned by the registry.
FakeStreamNetwork* addNetwork(KyraxServer& server, int probes)
{
    auto owned = std::make_unique<FakeStreamNetwork>(int(server.Networks()->Count()));
    FakeStreamNetwork* network = owned.get();
    network->addProbes(probes);
    server.Networks()->AddNetwork(std::move(owned));
    return network;
}

// Enables and prepares a collection of every module that streams until it
// is stopped.
void prepareStreaming(FakeStreamNetwork& network)
{
    network.configure(network.ModuleCount());
    network.dynamic().Prepare();
    network.stream->script.keepStreaming = true;
    network.stream->script.moduleCount = network.ModuleCount();
}

bool complete(FakeStreamNetwork& network)
{
    return network.dynamic().DynamicState() == eDynamicState::Complete &&
           network.Configuration()->OperationState == eOperationState::Idle;
}

} // namespace

TEST(ServerDynamic, InProgressOnlyForConnectedNetworksThatCollect)
{
    KyraxServer server;
    EXPECT_FALSE(server.DynamicInProgress()) << "an empty registry";

    FakeStreamNetwork* network = addNetwork(server, 1);
    NetworkConfiguration* config = network->Configuration();
    EXPECT_FALSE(server.DynamicInProgress());

    // Reading, then Processing once the raw stream has ended.
    config->DynamicState = eDynamicState::Reading;
    config->DynamicRunning = true;
    EXPECT_TRUE(server.DynamicInProgress());
    config->DynamicRunning = false;
    ASSERT_EQ(network->dynamic().DynamicState(), eDynamicState::Processing);
    EXPECT_TRUE(server.DynamicInProgress());

    config->Connected = false;
    EXPECT_FALSE(server.DynamicInProgress()) << "an unconnected network does not count";
    config->DynamicState = eDynamicState::Complete;
}

TEST(ServerDynamic, StartAndStopAll)
{
    KyraxServer server;
    FakeStreamNetwork* first = addNetwork(server, 2);
    FakeStreamNetwork* disabled = addNetwork(server, 1);
    FakeStreamNetwork* second = addNetwork(server, 1);
    prepareStreaming(*first);
    prepareStreaming(*second);

    server.StartAllDynamic();
    EXPECT_TRUE(server.DynamicInProgress());
    EXPECT_EQ(first->stream->starts, 1);
    EXPECT_EQ(disabled->stream->starts, 0) << "a network whose dynamic is disabled is passed over";
    EXPECT_EQ(second->stream->starts, 1);

    server.StopAllDynamic();
    EXPECT_FALSE(server.DynamicInProgress());
    EXPECT_TRUE(complete(*first));
    EXPECT_TRUE(complete(*second));
    EXPECT_EQ(first->dynamic().DynamicData()->CollectionStatus(), 0);
}

TEST(ServerDynamic, CallbackOnceEveryNetworkHasFinished)
{
    KyraxServer server;
    FakeStreamNetwork* first = addNetwork(server, 1);
    FakeStreamNetwork* second = addNetwork(server, 1);
    prepareStreaming(*first);
    prepareStreaming(*second);
    firstCalls = 0;

    server.StartAllDynamic(firstCallback);
    first->dynamic().StopDynamic();
    ASSERT_TRUE(complete(*first));
    // The second still streams: at least one watch period passes without a
    // callback.
    EXPECT_FALSE(waitFor([] { return firstCalls > 0; }, std::chrono::milliseconds(120)));

    second->dynamic().StopDynamic();
    ASSERT_TRUE(waitFor([] { return firstCalls > 0; }, seconds(10)));
}

TEST(ServerDynamic, CallbackIsCalledOnce)
{
    firstCalls = 0;
    {
        KyraxServer server;
        FakeStreamNetwork* network = addNetwork(server, 1);
        network->configure(1);
        network->dynamic().Prepare();
        network->stream->script.packets = {stoppedPacket()};
        server.StartAllDynamic(firstCallback);
        ASSERT_TRUE(waitFor([] { return firstCalls > 0; }, seconds(10)));
    } // the watcher is joined here
    EXPECT_EQ(firstCalls, 1);
}

TEST(ServerDynamic, NullCallbackIsRefusedBeforeAnythingStarts)
{
    KyraxServer server;
    FakeStreamNetwork* network = addNetwork(server, 1);
    prepareStreaming(*network);
    EXPECT_THROW(server.StartAllDynamic(nullptr), std::invalid_argument);
    EXPECT_EQ(network->stream->starts, 0);
    EXPECT_EQ(network->dynamic().DynamicState(), eDynamicState::Prepared);
}

TEST(ServerDynamic, ASecondStartReplacesTheWatcher)
{
    KyraxServer server;
    FakeStreamNetwork* streaming = addNetwork(server, 1);
    // Looks like a collection to the watcher (which looks at unconnected
    // networks too) and is passed over by every start: it holds the watchers
    // waiting for as long as the test wants.
    FakeStreamNetwork* holding = addNetwork(server, 1);
    holding->Configuration()->Connected = false;
    holding->Configuration()->DynamicState = eDynamicState::Reading;
    firstCalls = 0;
    secondCalls = 0;

    prepareStreaming(*streaming);
    server.StartAllDynamic(firstCallback);
    streaming->dynamic().StopDynamic();
    streaming->dynamic().Prepare();
    server.StartAllDynamic(secondCallback);
    EXPECT_EQ(streaming->stream->starts, 2);
    streaming->dynamic().StopDynamic();

    holding->Configuration()->DynamicState = eDynamicState::Complete;
    ASSERT_TRUE(waitFor([] { return secondCalls > 0; }, seconds(10)));
    EXPECT_EQ(firstCalls, 0) << "the replaced watcher never calls its callback";
}

TEST(ServerDynamic, ServerDestroyedMidCollection)
{
    auto server = std::make_unique<KyraxServer>();
    FakeStreamNetwork* first = addNetwork(*server, 2);
    FakeStreamNetwork* second = addNetwork(*server, 1);
    prepareStreaming(*first);
    prepareStreaming(*second);
    firstCalls = 0;
    server->StartAllDynamic(firstCallback);
    ASSERT_TRUE(waitFor([&] { return first->dynamic().DynamicData()->ReadingCount() > 2 &&
                                     second->dynamic().DynamicData()->ReadingCount() > 2; },
                        seconds(10)));

    server.reset(); // every stream ends, every thread is joined, the watcher too

    EXPECT_EQ(firstCalls, 0) << "the watcher ends without its callback";
}

namespace {

KyraxServer* rearming = nullptr;
std::atomic<int> rearmCalls{0};
std::atomic<bool> rearmEntered{false};
std::atomic<bool> serverGoing{false};

// A callback already under way when the server starts going away, which then
// asks to be called back after the next collections too.
void rearmWhileTheServerGoes()
{
    if (rearmCalls++ > 0)
        return;
    rearmEntered = true;
    waitFor([] { return bool(serverGoing); }, seconds(10));
    // Lets the destruction reach the watcher first; either order must be safe.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    rearming->StartAllDynamic(rearmWhileTheServerGoes);
}

} // namespace

TEST(ServerDynamic, CallbackRearmingWhileTheServerGoesAway)
{
    // No networks: the watcher calls back after its first look.
    auto server = std::make_unique<KyraxServer>();
    rearming = server.get();
    rearmCalls = 0;
    rearmEntered = false;
    serverGoing = false;
    server->StartAllDynamic(rearmWhileTheServerGoes);
    ASSERT_TRUE(waitFor([] { return bool(rearmEntered); }, seconds(10)));

    serverGoing = true;
    server.reset(); // the callback under way finishes first; no watcher is left

    // A watcher left behind would look at the destroyed server after one
    // watch period and call back again.
    EXPECT_FALSE(waitFor([] { return rearmCalls > 1; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(rearmCalls, 1);
}

namespace {

KyraxServer* chaining = nullptr;
std::atomic<int> chainCalls{0};

// Asks, once, to be called back again after the next round.
void callBackOnceMore()
{
    if (chainCalls++ == 0)
        chaining->StartAllDynamic(callBackOnceMore);
}

} // namespace

TEST(ServerDynamic, CallbackStartsTheNextRound)
{
    KyraxServer server; // no networks: each watcher calls back after its first look
    chaining = &server;
    chainCalls = 0;
    server.StartAllDynamic(callBackOnceMore);
    EXPECT_TRUE(waitFor([] { return chainCalls == 2; }, seconds(10)));
} // the second watcher is joined here
