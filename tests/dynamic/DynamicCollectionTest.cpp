// A dynamic collection from start to end on a fake controller: the mode
// handed to the transport, the decoder filling the data, the completion
// callback, stopping, reading back while samples arrive, corrupt and failing
// packets, and the network going away mid-collection.
#include "FakeStreamNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

using std::chrono::seconds;

// What the completion callback saw, for the callback tests.
struct CallbackRecord {
    // The fields are atomic because the completion callback runs on the decoder's thread while the
    // test thread polls them. operation starts at DynamicActive so that a callback that never ran
    // cannot look Idle.
    std::atomic<int> calls{0};
    std::atomic<int> index{-1};
    std::atomic<eDynamicState> state{eDynamicState::Inactive};
    std::atomic<eOperationState> operation{eOperationState::DynamicActive};
    std::atomic<FakeStreamNetwork*> network{nullptr};
};
// A single global record is needed because the callback is a plain function that receives only the
// index. Every callback test calls resetRecord before starting.
CallbackRecord record;

// record.network must be set through resetRecord first, otherwise this dereferences null. calls is
// incremented last, so a test that waits for calls already sees the other fields stored.
void recordCompletion(int index)
{
    FakeStreamNetwork* network = record.network;
    record.state = network->dynamic().DynamicState();
    record.operation = network->Configuration()->OperationState.load();
    record.index = index;
    ++record.calls;
}

void resetRecord(FakeStreamNetwork* network)
{
    record.calls = 0;
    record.index = -1;
    record.state = eDynamicState::Inactive;
    record.operation = eOperationState::DynamicActive;
    record.network = network;
}

// A collection counts as finished only when the dynamic state is Complete and the network is back
// at Idle. Checking one without the other could pass too early.
bool complete(FakeStreamNetwork& network)
{
    return network.dynamic().DynamicState() == eDynamicState::Complete &&
           network.Configuration()->OperationState == eOperationState::Idle;
}

// The broadcast that takes the modules out of dynamic mode: "W", 0x00, 21.
const Bytes DynamicStopBroadcast{'W', 0x00, 21};

// Counts exact matches of the whole payload among the sent payloads.
int countOf(const std::vector<Bytes>& sent, const Bytes& payload)
{
    return int(std::count(sent.begin(), sent.end(), payload));
}

} // namespace

TEST(DynamicCollection, EndsWithTheControllersLastPacket)
{
    FakeStreamNetwork network(3);
    network.addProbes(2);
    network.configure(2);
    // Sets a collection size of 3. The script supplies 2 samples, then none, then 1 in the ending
    // packet, which is 3 readings in all.
    network.dynamic().setCollectionSize(3);
    network.dynamic().Prepare();
    // The controller's last packet carries samples and the normal end.
    network.stream->script.packets = {dynamicPacket(0, {{1, 2}, {3, 4}}), dynamicPacket(0, {}),
                                      dynamicPacket(0xF2, {{5, 6}})};
    // Clears earlier traffic so the stop-broadcast count below covers only this collection.
    network.stream->forgetSent();
    resetRecord(&network);

    network.dynamic().StartDynamic(recordCompletion);
    ASSERT_TRUE(waitFor([&] { return record.calls == 1; }, seconds(10)));

    // The callback receives the number of readings collected, here 3.
    EXPECT_EQ(record.index, 3);
    EXPECT_EQ(record.state, eDynamicState::Complete) << "the callback comes after Complete";
    EXPECT_EQ(record.operation, eOperationState::Idle) << "and after the network is Idle";
    KyraxDynamicData* data = network.dynamic().DynamicData();
    ASSERT_EQ(data->ReadingCount(), 3);
    EXPECT_EQ(data->ModuleCount(), 2);
    // Reading 2 comes from the last packet, whose samples are 5 and 6. This shows that the ending
    // packet's own samples are kept and that its status still reports as 0.
    EXPECT_EQ(data->GetReadingInCounts(0, 2), 5);
    EXPECT_EQ(data->GetReadingInCounts(1, 2), 6);
    EXPECT_EQ(data->CollectionStatus(), 0);

    // The mode passed to the transport carries the collection size, the module count and the 4K
    // rate that configure chose, with no interval and no external master.
    const sDynamicMode mode = network.stream->startedMode;
    EXPECT_EQ(mode.collectionSize, 3);
    EXPECT_EQ(mode.numberOfModules, 2);
    EXPECT_EQ(mode.rate, eDynamicRate::Rate4K);
    EXPECT_FALSE(mode.externalMaster);
    EXPECT_EQ(mode.interval, 0);
    EXPECT_EQ(countOf(network.stream->sentPayloads(), DynamicStopBroadcast), 1);

    // From Complete a new collection can be prepared; its data replaces the
    // last one's.
    network.dynamic().Prepare();
    // A second Prepare and start replaces the data. Only this collection's single reading, 7, is
    // left.
    network.stream->script.packets = {dynamicPacket(0xF2, {{7, 8}})};
    network.dynamic().StartDynamic(recordCompletion);
    ASSERT_TRUE(waitFor([&] { return record.calls == 2; }, seconds(10)));
    ASSERT_EQ(network.dynamic().DynamicData()->ReadingCount(), 1);
    EXPECT_EQ(network.dynamic().DynamicData()->GetReadingInCounts(0, 0), 7);
}

// In these cases, a custom rate with no interval set and fewer modules than the speed needs gets
// an interval of 256. With 9 modules at High the interval stays 0, and an interval that was set is
// kept. A collection size of 0 is handed over as -1.
TEST(DynamicCollection, ModeHandedToTheTransport)
{
    struct Case {
        eDynamicRate rate;
        eNetSpeed speed;
        int modules;
        int interval;
        int collectionSize;
        int expectedInterval;
        int expectedSize;
    };
    const Case cases[] = {
        {eDynamicRate::Dynamic2Custom, eNetSpeed::High, 8, 0, 0, 256, -1},     // below MinAtRate 9
        {eDynamicRate::Dynamic2Custom, eNetSpeed::High, 9, 0, 10, 0, 10},      // at MinAtRate
        {eDynamicRate::Dynamic2Custom, eNetSpeed::UltraHigh, 13, 0, 0, 256, -1},
        {eDynamicRate::Dynamic2Custom, eNetSpeed::High, 2, 1000, 0, 1000, -1}, // an interval set is kept
        {eDynamicRate::Rate2K, eNetSpeed::High, 2, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh network, so no mode or data carries over between cases.
        FakeStreamNetwork network;
        network.addProbes(c.modules);
        network.Configuration()->NetSpeed = c.speed;
        network.configure(c.modules, c.rate);
        network.dynamic().setDynamicInterval(c.interval);
        network.dynamic().setCollectionSize(c.collectionSize);
        network.dynamic().Prepare();
        // A stopped packet ends each collection at once; only the mode that was started is being
        // checked.
        network.stream->script.packets = {stoppedPacket()};
        network.dynamic().StartDynamic();
        ASSERT_TRUE(waitFor([&] { return complete(network); }, seconds(10)));
        EXPECT_EQ(network.stream->startedMode.interval, c.expectedInterval)
            << eDynamicRate_ToString(c.rate) << " " << c.modules << " modules at " << eNetSpeed_ToString(c.speed);
        EXPECT_EQ(network.stream->startedMode.collectionSize, c.expectedSize);
    }
}

TEST(DynamicCollection, StopMidCollection)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    // The fake keeps sending samples until it is told to stop, so only StopDynamic can end this
    // collection.
    network.stream->script.keepStreaming = true;
    network.dynamic().StartDynamic();
    EXPECT_EQ(network.Configuration()->OperationState, eOperationState::DynamicActive);
    KyraxDynamicData* data = network.dynamic().DynamicData();
    ASSERT_TRUE(waitFor([&] { return data->ReadingCount() >= 5; }, seconds(10)));
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Reading);
    // Prepare is refused while a collection is reading.
    EXPECT_THROW(network.dynamic().Prepare(), std::runtime_error);

    // StopDynamic is synchronous: once it returns, the state, the operation and the threads are
    // already settled.
    network.dynamic().StopDynamic();

    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Complete);
    EXPECT_EQ(network.Configuration()->OperationState, eOperationState::Idle);
    EXPECT_FALSE(network.dynamic().HoldsStreamThreads()) << "StopDynamic joins the reader and the decoder";
    EXPECT_EQ(data->CollectionStatus(), 0) << "a stop ends the collection normally";
    const int count = data->ReadingCount();
    EXPECT_GE(count, 5);
    // The streaming fake numbers its readings from 0, so reading r must hold r. This shows no
    // sample was lost or reordered up to the stop.
    for (int r = 0; r < count; ++r)
        EXPECT_EQ(data->GetReadingInCounts(0, r), r);
    // Stopping again, or a collection that is over, changes nothing.
    network.dynamic().StopDynamic();
    // A second stop must not add readings or alter the completed data.
    EXPECT_EQ(data->ReadingCount(), count);
}

TEST(DynamicCollection, TransportRefusingTheStartLeavesItPrepared)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    network.stream->refuseStart = true;
    // After the transport refuses, the state stays Prepared and Idle, so the same preparation can
    // be started again without another Prepare.
    EXPECT_THROW(network.dynamic().StartDynamic(), std::runtime_error);
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Prepared);
    EXPECT_EQ(network.Configuration()->OperationState, eOperationState::Idle);

    network.stream->refuseStart = false;
    network.stream->script.packets = {dynamicPacket(0xF2, {{3}})};
    network.dynamic().StartDynamic();
    ASSERT_TRUE(waitFor([&] { return complete(network); }, seconds(10)));
    EXPECT_EQ(network.dynamic().DynamicData()->GetReadingInCounts(0, 0), 3);
}

TEST(DynamicCollection, StopBeforeAnyStartDoesNothing)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    // Stopping before any start leaves the state Inactive and sends nothing, not even the stop
    // broadcast.
    network.dynamic().StopDynamic();
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Inactive);
    EXPECT_EQ(network.stream->sentPayloads().size(), 0u);
}

TEST(DynamicCollection, ReadBackWhileSamplesArrive)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    network.configure(2);
    network.dynamic().Prepare();
    network.stream->script.keepStreaming = true;
    // With two modules the fake sends counts reading * 2 + m.
    network.stream->script.moduleCount = 2;
    network.dynamic().StartDynamic();
    KyraxDynamicData* data = network.dynamic().DynamicData();

    // checked is kept across polls, so each sample is verified exactly once while the decoder is
    // still appending.
    int checked = 0;
    const bool enough = waitFor(
        [&] {
            const int count = data->ReadingCount();
            for (; checked < count; ++checked)
                for (int m = 0; m < 2; ++m) {
                    const ModuleReading item = data->GetItem(m, checked);
                    EXPECT_EQ(item.counts, checked * 2 + m);
                    EXPECT_EQ(item.error, eKyraxErrors::NoError);
                }
            return checked >= 100;
        },
        seconds(20));
    EXPECT_TRUE(enough);
    // The collection must still be running, so the reads above really overlapped with decoding.
    EXPECT_NE(network.dynamic().DynamicState(), eDynamicState::Complete) << "read back while still running";
    network.dynamic().StopDynamic();
}

TEST(DynamicCollection, CorruptPacketEndsTheCollection)
{
    FakeStreamNetwork network;
    network.addProbes(4);
    network.configure(4);
    network.dynamic().Prepare();
    Bytes corrupt = dynamicPacket(0, {});
    corrupt[12] = 121; // 14 + 121 * 4 * 3 = 1466 > 1460
    // The middle packet claims too many samples for its length. The packet after it is never
    // needed, because the decoder ends the collection itself.
    network.stream->script.packets = {dynamicPacket(0, {{1, 2, 3, 4}}), corrupt, dynamicPacket(0, {{5, 6, 7, 8}})};
    network.dynamic().StartDynamic();
    // Nothing stops the fake controller but the decoder's own request.
    ASSERT_TRUE(waitFor([&] { return complete(network); }, seconds(10)));
    KyraxDynamicData* data = network.dynamic().DynamicData();
    // The status reported is the decoder's corrupt-packet error, not a stream status.
    EXPECT_EQ(data->CollectionStatus(), int(eKyraxErrors::CORRUPT_PACKET_ERR));
    EXPECT_GE(data->ReadingCount(), 1);
    EXPECT_EQ(data->GetReadingInCounts(3, 0), 4) << "samples before the corrupt packet are kept";
}

TEST(DynamicCollection, FailingPacketStatusIsTheCollectionStatus)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    // The ending packet has status 0xF3 and carries two samples. Its raw 0x8000FF decodes as a
    // Timeout reading.
    network.stream->script.packets = {dynamicPacket(0, {}), dynamicPacket(0xF3, {{0x8000FF}, {42}})};
    network.dynamic().StartDynamic();
    ASSERT_TRUE(waitFor([&] { return complete(network); }, seconds(10)));
    KyraxDynamicData* data = network.dynamic().DynamicData();
    // Unlike the 0xF2 end seen above, this packet status is reported as the collection status.
    EXPECT_EQ(data->CollectionStatus(), 0xF3);
    ASSERT_EQ(data->ReadingCount(), 2) << "the empty packet adds nothing; the failing one's samples are kept";
    EXPECT_EQ(data->GetReadingErrorStatus(0, 0), eKyraxErrors::Timeout);
    EXPECT_EQ(data->GetReadingInCounts(0, 1), 42);
}

TEST(DynamicCollection, ProcessingWhileTheLastReadingsAreDecoded)
{
    FakeStreamNetwork network;
    NetworkConfiguration* config = network.Configuration();
    // DynamicState() derives its answer from two fields. A stored Reading with DynamicRunning
    // cleared is reported as Processing.
    config->DynamicState = eDynamicState::Reading;
    config->DynamicRunning = true;
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Reading);
    config->DynamicRunning = false;
    EXPECT_EQ(network.dynamic().DynamicState(), eDynamicState::Processing);
    // Puts the configuration back at Inactive before the network is destroyed.
    config->DynamicState = eDynamicState::Inactive;
}

TEST(DynamicCollection, ExternalMasterIsClearedAtTheEnd)
{
    FakeStreamNetwork network;
    network.addProbes(2);
    // The master module is added after the two probes, so it sits at index 2. That is the index
    // passed to setMasterIndex, and configure covers only the two probes.
    auto* master = network.addModule<FakeMasterModule>(eModuleType::EIM);
    network.configure(2);
    network.dynamic().setDynamicMode(eDynamicMode::External);
    network.dynamic().setMasterIndex(2);
    network.dynamic().Prepare();
    network.stream->forgetSent();
    network.stream->script.packets = {dynamicPacket(0xF2, {{1, 2}})};
    network.dynamic().StartDynamic();
    ASSERT_TRUE(waitFor([&] { return complete(network); }, seconds(10)));
    EXPECT_TRUE(network.stream->startedMode.externalMaster);
    // The test expects exactly two stop broadcasts and exactly one clear of the master.
    EXPECT_EQ(countOf(network.stream->sentPayloads(), DynamicStopBroadcast), 2)
        << "an external collection broadcasts the stop twice";
    EXPECT_EQ(master->clears, 1);
}

TEST(DynamicCollection, DisconnectIsRefusedWhileCollecting)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    network.stream->script.keepStreaming = true;
    network.dynamic().StartDynamic();
    try {
        // Disconnect is refused with the clear-modules message. The connection, the module and the
        // running collection are all left as they were.
        network.Disconnect();
        ADD_FAILURE() << "Disconnect during a collection must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot clear modules whilst performing an Kyrax operation.");
    }
    EXPECT_TRUE(network.IsConnected());
    EXPECT_EQ(network.ModuleCount(), 1);
    KyraxDynamicData* data = network.dynamic().DynamicData();
    const int before = data->ReadingCount();
    EXPECT_TRUE(waitFor([&] { return data->ReadingCount() > before; }, seconds(10)))
        << "the collection goes on";
    network.dynamic().StopDynamic();
    EXPECT_EQ(data->CollectionStatus(), 0);
}

TEST(DynamicCollection, NetworkDestroyedMidCollection)
{
    auto network = std::make_unique<FakeStreamNetwork>(1);
    network->addProbes(3);
    network->configure(3);
    network->dynamic().Prepare();
    network->stream->script.keepStreaming = true;
    network->stream->script.moduleCount = 3;
    // record.network points at this network, so a callback that ran after the reset would touch a
    // destroyed object.
    resetRecord(network.get());
    network->dynamic().StartDynamic(recordCompletion);
    ASSERT_TRUE(waitFor([&] { return network->dynamic().DynamicData()->ReadingCount() >= 3; }, seconds(10)));

    network.reset(); // ends the stream at once and joins both threads

    // Destroying the network ends the stream and joins both threads without calling the completion
    // callback.
    EXPECT_EQ(record.calls, 0) << "no completion callback for a network that is going away";
}

namespace {

// These are globals because the callback receives only an int.
FakeStreamNetwork* restarting = nullptr;
std::atomic<int> restartCalls{0};

// Starts the next collection from the completion callback, on the decoder's
// own thread, once.
void startNext(int)
{
    // The post-increment makes only the first call restart. The callback of the restarted
    // collection then does nothing, so there are exactly two calls and two starts.
    if (restartCalls++ == 0) {
        restarting->dynamic().Prepare();
        restarting->stream->script.packets = {dynamicPacket(0xF2, {{9}})};
        restarting->dynamic().StartDynamic(startNext);
    }
}

} // namespace

TEST(DynamicCollection, CallbackStartsTheNextCollection)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    network.stream->script.packets = {dynamicPacket(0xF2, {{1}})};
    restarting = &network;
    restartCalls = 0;
    network.dynamic().StartDynamic(startNext);
    // Waits for both callbacks and for the second collection to finish.
    ASSERT_TRUE(waitFor([&] { return restartCalls == 2 && complete(network); }, seconds(10)));
    EXPECT_EQ(network.stream->starts, 2);
    // The data now holds only the second collection's single reading, 9.
    ASSERT_EQ(network.dynamic().DynamicData()->ReadingCount(), 1);
    EXPECT_EQ(network.dynamic().DynamicData()->GetReadingInCounts(0, 0), 9);
}

namespace {

FakeStreamNetwork* goingAway = nullptr;
std::atomic<bool> inCallback{false};

// A completion callback that is already under way when the network starts
// going away, and starts the next collection once it has.
void restartDuringTeardown(int)
{
    // This is set first so the test calls Teardown only while the callback is under way.
    inCallback = true;
    NetworkConfiguration* config = goingAway->Configuration();
    // Waits for the abort that teardown raises. If it never comes within 10 seconds, the callback
    // returns without restarting.
    if (!waitFor([config] { return bool(config->DynamicAbort); }, seconds(10)))
        return;
    goingAway->dynamic().Prepare();
    // With no packets scripted, nothing but the teardown's abort can end the restarted stream.
    goingAway->stream->script.packets.clear();
    goingAway->dynamic().StartDynamic();
}

} // namespace

TEST(DynamicCollection, TeardownEndsACollectionStartedByAPendingCallback)
{
    FakeStreamNetwork network;
    network.addProbes(1);
    network.configure(1);
    network.dynamic().Prepare();
    network.stream->script.packets = {stoppedPacket()};
    goingAway = &network;
    inCallback = false;
    network.dynamic().StartDynamic(restartDuringTeardown);
    ASSERT_TRUE(waitFor([] { return bool(inCallback); }, seconds(10)));

    // Teardown starts while the callback is pending. It must still end and join the stream that
    // the callback starts after the abort.
    network.Teardown();

    EXPECT_EQ(network.stream->starts, 2) << "the callback started the next collection";
    EXPECT_FALSE(network.dynamic().HoldsStreamThreads()) << "the restarted stream outlived the teardown";
    EXPECT_TRUE(network.stream->aborted);
}
