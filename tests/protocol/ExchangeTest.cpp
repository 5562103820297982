// The exchange entry points and the per-network exchange lock.
#include "KyraxExchange.h"
#include "RecordingTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace KyraxLibrary;

namespace {

// Stores the caller's payload pointer rather than a copy, so the array must outlive the command's
// use.
ModuleCommand make(eCommandType type, const unsigned char* payload, int length, int replyLength = 0)
{
    ModuleCommand c;
    c.CommandType = type;
    c.Payload = payload;
    c.PayloadLength = length;
    c.ReplyLength = replyLength;
    return c;
}

struct ExchangeFixture : testing::Test {
    ExchangeFixture()
    {
        auto owned = std::make_unique<KyraxTest::RecordingTransport>();
        transport = owned.get();
        config.Transport = std::move(owned);
    }
    NetworkConfiguration config;
    KyraxTest::RecordingTransport* transport;
};

TEST_F(ExchangeFixture, SingleStepsRouteToTheTransport)
{
    const unsigned char payload[] = {'I', 1};
    ModuleCommandReply scripted;
    scripted.Status = 0;
    scripted.Length = 1;
    scripted.Data = {'I'};
    transport->replies.push_back(scripted);

    SendModuleCommand(&config, make(eCommandType::AddressedCommand, payload, 2, 30));
    // The echo letter and the long-header flag are passed through to the transport's ReadReply
    // unchanged.
    const ModuleCommandReply reply = GetModuleCommandReply(&config, 'I', true);

    EXPECT_EQ(transport->Calls(), (std::vector<std::string>{"send I", "read"}));
    EXPECT_EQ(transport->sent[0].replyLength, 30);
    EXPECT_EQ(transport->echoes[0], 'I');
    EXPECT_TRUE(transport->longHeaders[0]);
    EXPECT_EQ(reply.Data, scripted.Data);
}

TEST_F(ExchangeFixture, BroadcastReadsNoAnswer)
{
    const unsigned char payload[] = {'R', 0};
    // A broadcast sends without a read and gives an empty reply with status 0 and length 0.
    const ModuleCommandReply reply = ExchangeModuleCommand(&config, make(eCommandType::BroadcastCommand, payload, 2), 0);
    EXPECT_EQ(transport->Calls(), (std::vector<std::string>{"send R"}));
    EXPECT_EQ(reply.Status, 0u);
    EXPECT_EQ(reply.Length, 0u);
}

// A transport that notices when a second command is sent before the answer
// to the first was read.
class InterleaveDetector : public KyraxTest::RecordingTransport {
public:
    // Sets outstanding when sending; if it was already set, a second command went out before the
    // first answer was read. The yield widens that window so another thread gets a chance to slip
    // in.
    void SendCommand(NetworkConfiguration*, const ModuleCommand& command) override
    {
        if (outstanding.exchange(true))
            interleaved = true;
        lastAddress = command.Payload[1];
        std::this_thread::yield();
    }
    // Answers with the address of the last command sent and then clears outstanding. An answer
    // that was swapped between threads therefore shows up as a wrong address.
    ModuleCommandReply ReadReply(NetworkConfiguration*, unsigned char, bool) override
    {
        std::this_thread::yield();
        ModuleCommandReply reply;
        reply.Status = 0;
        reply.Length = 2;
        reply.Data = {'1', lastAddress};
        outstanding = false;
        return reply;
    }
    std::atomic<bool> outstanding{false};
    std::atomic<bool> interleaved{false};
    // Written and read without an atomic, so its value is only meaningful while one exchange at a
    // time holds the transport.
    unsigned char lastAddress = 0;
};

TEST(ExchangeLock, CommandsFromTwoThreadsNeverInterleave)
{
    NetworkConfiguration config;
    auto owned = std::make_unique<InterleaveDetector>();
    InterleaveDetector* detector = owned.get();
    config.Transport = std::move(owned);

    std::atomic<int> wrongAnswers{0};
    auto worker = [&](unsigned char address) {
        const unsigned char payload[] = {'1', address};
        for (int i = 0; i < 2000; ++i) {
            const ModuleCommandReply reply =
                ExchangeModuleCommand(&config, make(eCommandType::AddressedCommand, payload, 2, 2), 0);
            // Each thread checks that the answer it got names its own address; a mismatch means it
            // received the other thread's answer.
            if (reply.Data[1] != address)
                ++wrongAnswers;
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    a.join();
    b.join();
    EXPECT_FALSE(detector->interleaved);
    EXPECT_EQ(wrongAnswers, 0);
}

TEST(ExchangeLock, HeldLockKeepsSendAndReadTogether)
{
    NetworkConfiguration config;
    auto owned = std::make_unique<InterleaveDetector>();
    InterleaveDetector* detector = owned.get();
    config.Transport = std::move(owned);

    auto worker = [&](unsigned char address) {
        const unsigned char payload[] = {'1', address};
        for (int i = 0; i < 2000; ++i) {
            // The guard lives until the end of each iteration and covers the separate send and
            // read, keeping them together as ExchangeModuleCommand does in the test above.
            auto lock = LockExchange(&config);
            SendModuleCommand(&config, make(eCommandType::AddressedCommand, payload, 2, 2));
            GetModuleCommandReply(&config, 0, false);
        }
    };
    std::thread a(worker, 1);
    std::thread b(worker, 2);
    a.join();
    b.join();
    EXPECT_FALSE(detector->interleaved);
}

} // namespace
