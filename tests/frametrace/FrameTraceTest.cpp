// The frame observer sees every module command the exchange layer sends and
// every answer it reads, from any thread, and can be removed safely while
// traffic goes on.
#include "KyraxExchange.h"
#include "KyraxFrameTrace.h"
#include "NetworkConfiguration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace KyraxLibrary;

namespace {

// Answers every read with the next scripted reply (a timeout once they run out).
class ScriptedTransport : public KyraxTransport {
public:
    // Every controller call succeeds and does nothing. Only ReadReply carries scripted data.
    bool Open(NetworkConfiguration*) override { return true; }
    void Close() override {}
    void SendCommand(NetworkConfiguration*, const ModuleCommand&) override {}
    // Takes the oldest reply under the lock, because the traffic thread of the last test may call
    // this while the main thread does. Once the script runs out, a default-constructed reply is
    // returned. The second test sees that as a timed-out reply.
    ModuleCommandReply ReadReply(NetworkConfiguration*, unsigned char, bool) override
    {
        std::lock_guard lock(m);
        if (replies.empty())
            return {};
        ModuleCommandReply reply = replies.front();
        replies.erase(replies.begin());
        return reply;
    }
    ControllerIdentity IdentifyController(NetworkConfiguration*) override { return {}; }
    ControllerInfo GetInfoController(NetworkConfiguration*) override { return {}; }
    int SetControllerSpeed(NetworkConfiguration*, eNetSpeed) override { return 0; }
    int SetControllerIdle(NetworkConfiguration*) override { return 0; }
    void UpdateCapabilities(NetworkConfiguration*) override {}

    std::mutex m;
    std::vector<ModuleCommandReply> replies;
};

// Length may be shorter than the bytes given. The first test passes four bytes with Length 3 to
// check that the trace keeps only the first three.
ModuleCommandReply answer(std::vector<unsigned char> bytes, std::uint32_t length)
{
    ModuleCommandReply reply;
    reply.Status = 0;
    reply.Length = length;
    reply.Data = std::move(bytes);
    return reply;
}

// Payload points into the caller's vector, so that vector must outlive the command. Every call
// below passes a named local that lives past the exchange.
ModuleCommand command(eCommandType type, const std::vector<unsigned char>& payload, int replyLength)
{
    ModuleCommand c;
    c.CommandType = type;
    c.Payload = payload.data();
    c.PayloadLength = static_cast<int>(payload.size());
    c.ReplyLength = replyLength;
    return c;
}

class FrameTrace : public ::testing::Test {
protected:
    FrameTrace()
    {
        // The config owns the transport. The raw pointer stays valid for the fixture's life and is
        // used only to script replies.
        auto owned = std::make_unique<ScriptedTransport>();
        transport = owned.get();
        config.Transport = std::move(owned);
        // Every frame must carry this index (checked at 303).
        config.NetworkIndex = 3;
    }
    // Removing the observer here keeps a lambda that captured this from running after the fixture
    // is gone.
    ~FrameTrace() override { setFrameObserver({}); }

    void record()
    {
        // Frames are appended under m, because an observer may be called from any exchanging
        // thread.
        setFrameObserver([this](const KyraxFrame& frame) {
            std::lock_guard lock(m);
            frames.push_back(frame);
        });
    }

    NetworkConfiguration config;
    ScriptedTransport* transport = nullptr;
    std::mutex m;
    std::vector<KyraxFrame> frames;
};

TEST_F(FrameTrace, ExchangesShowRequestAndReplyOfEachPath)
{
    // Both the one-call exchange and the separate send/read steps report, and
    // a reply shows only the bytes its Length vouches for.
    transport->replies = {answer({'I', 'K', '3'}, 3), answer({'B', 0x01, 0x02, 0x99}, 3)};
    record();

    const std::vector<unsigned char> identify{'I', 0x01};
    // The one-call exchange gives a Request frame and then a Reply frame.
    ExchangeModuleCommand(&config, command(eCommandType::AddressedCommand, identify, 30), 'I');
    const std::vector<unsigned char> info{'B', 0x02};
    // Separate send and read steps give the second pair. The 0x99 byte lies beyond Length 3 and
    // must not appear in the frame.
    SendModuleCommand(&config, command(eCommandType::VariableReplyCommand, info, 0));
    GetModuleCommandReply(&config, 'B', false);

    // Exactly two requests and two replies, in call order.
    ASSERT_EQ(frames.size(), 4u);
    const struct {
        eFrameDirection direction;
        std::vector<unsigned char> bytes;
    } expected[] = {
        {eFrameDirection::Request, {'I', 0x01}},
        {eFrameDirection::Reply, {'I', 'K', '3'}},
        {eFrameDirection::Request, {'B', 0x02}},
        {eFrameDirection::Reply, {'B', 0x01, 0x02}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].NetworkIndex, 3);
        EXPECT_EQ(frames[i].Direction, expected[i].direction);
        EXPECT_EQ(frames[i].Bytes, expected[i].bytes);
    }
    EXPECT_EQ(frames[0].CommandType, eCommandType::AddressedCommand);
    EXPECT_EQ(frames[2].CommandType, eCommandType::VariableReplyCommand);
    // Status 0 comes straight from answer().
    EXPECT_EQ(frames[1].Status, 0u);
}

TEST_F(FrameTrace, BroadcastHasNoReplyAndTimeoutsShowTheirStatus)
{
    record();
    const std::vector<unsigned char> reset{'R', 0x00};
    // A broadcast gives only a request frame. The addressed read finds the script empty, so its
    // reply frame shows a timeout.
    ExchangeModuleCommand(&config, command(eCommandType::BroadcastCommand, reset, 0), 0);
    const std::vector<unsigned char> read{'L', 0x04};
    ExchangeModuleCommand(&config, command(eCommandType::AddressedCommand, read, 5), 'L');

    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].CommandType, eCommandType::BroadcastCommand);
    EXPECT_EQ(frames[1].Direction, eFrameDirection::Request);
    EXPECT_EQ(frames[2].Direction, eFrameDirection::Reply);
    EXPECT_EQ(frames[2].Status, 255u);
    EXPECT_TRUE(frames[2].Bytes.empty());
}

TEST_F(FrameTrace, RemovedObserverIsNoLongerCalled)
{
    record();
    const std::vector<unsigned char> reset{'R', 0x00};
    ExchangeModuleCommand(&config, command(eCommandType::BroadcastCommand, reset, 0), 0);
    // An empty function removes the observer. The second broadcast must add no frame.
    setFrameObserver({});
    ExchangeModuleCommand(&config, command(eCommandType::BroadcastCommand, reset, 0), 0);
    EXPECT_EQ(frames.size(), 1u);
}

TEST_F(FrameTrace, ObserverStateMayGoOnceRemovedWhileAnotherThreadExchanges)
{
    // The observer refers to an object that dies right after removal while a
    // second thread keeps exchanging; the sanitizers catch a call that
    // outlived the removal.
    auto seen = std::make_unique<std::atomic<int>>(0);
    // The lambda holds a plain pointer and owns nothing. After seen.reset() at 370, any later call
    // would touch freed memory, which the sanitizers report.
    std::atomic<int>* counter = seen.get();
    setFrameObserver([counter](const KyraxFrame&) { counter->fetch_add(1); });

    std::atomic<bool> stop{false};
    std::mutex started;
    std::condition_variable startedSignal;
    bool running = false;
    // Broadcasts until stop is set or 200000 exchanges have run. After the 101st exchange (i ==
    // 100), it signals that frames are flowing.
    std::thread traffic([&] {
        const std::vector<unsigned char> reset{'R', 0x00};
        for (int i = 0; i < 200000 && !stop.load(); ++i) {
            ExchangeModuleCommand(&config, command(eCommandType::BroadcastCommand, reset, 0), 0);
            if (i == 100) {
                std::lock_guard lock(started);
                running = true;
                startedSignal.notify_one();
            }
        }
    });
    bool trafficStarted = false;
    {
        std::unique_lock lock(started);
        // Waits at most ten seconds. The predicate also covers a notify that came before the wait
        // began.
        trafficStarted = startedSignal.wait_for(lock, std::chrono::seconds(10), [&] { return running; });
    }
    EXPECT_TRUE(trafficStarted);
    // Removal happens while the thread is still exchanging. The test relies on this call not
    // returning while the old observer is still running, since the counter is freed two lines
    // later.
    setFrameObserver({});
    // Read after removal, so the value counts every call that the observer made.
    const int atRemoval = counter->load();
    seen.reset();
    stop.store(true);
    // Joined before returning, because the thread's lambda refers to locals of this test by
    // reference.
    traffic.join();
    // Each broadcast gives one request frame, and at least 101 had run before the signal, so the
    // count is above 100.
    EXPECT_GT(atRemoval, 100);
}

} // namespace
