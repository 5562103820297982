// The wireless network over a stream the test hands it in place of the
// RFCOMM socket.
#include "ControllerScripts.h"
#include "KyraxExchange.h"
#include "KyraxNetworkWIM.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <sys/socket.h>

using namespace KyraxLibrary;
using KyraxTest::Bytes;

namespace {

// A wireless network whose every connection is a fresh socketpair served by
// a scripted controller.
class ScriptedWim : public KyraxNetworkWIM {
public:
    // The answer and hang-up functions are kept and given to a new ScriptedController on every
    // open, so reconnects meet the same script.
    explicit ScriptedWim(KyraxTest::ScriptedController::Answer answer,
                         KyraxTest::ScriptedController::HangUp hangUp = {})
        : KyraxNetworkWIM(0, "wireless", "00:11:22:33:44:55", 5), answer(std::move(answer)), hangUp(std::move(hangUp))
    {
    }
    // Teardown runs here while `peers` still exists; by the time the base destructor runs, this
    // class's members are already destroyed.
    ~ScriptedWim() override { Teardown(); }

    // Index 0 is the first connection the network opened; at() throws for an index that was never
    // opened.
    std::vector<Bytes> Requests(std::size_t connection) { return peers.at(connection)->Requests(); }
    std::size_t Opens() const { return peers.size(); }
    KyraxTest::ScriptedController& Peer(std::size_t connection) { return *peers.at(connection); }

protected:
    // Every call makes a fresh socketpair: the network gets pair[0], and pair[1] goes to a new
    // scripted peer that closes it when it is destroyed; -1 reports a failed socketpair.
    int OpenStream() override
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
            return -1;
        peers.push_back(std::make_unique<KyraxTest::ScriptedController>(pair[1], answer, hangUp));
        return pair[0];
    }

private:
    KyraxTest::ScriptedController::Answer answer;
    KyraxTest::ScriptedController::HangUp hangUp;
    // Each peer's worker thread captures its own `this`, so the controllers sit behind unique_ptr
    // and never move as more are added.
    std::deque<std::unique_ptr<KyraxTest::ScriptedController>> peers;
};

// A two-byte addressed command that expects a three-byte answer; tests change the lengths where
// they need to.
ModuleCommand read1(const unsigned char* payload)
{
    ModuleCommand c;
    c.CommandType = eCommandType::AddressedCommand;
    c.Payload = payload;
    c.PayloadLength = 2;
    c.ReplyLength = 3;
    return c;
}

TEST(WimNetwork, BringsUpTheControllerAndResetsAtLowAndHigh)
{
    KyraxTest::ControllerScript script;
    script.type = "WIM2";
    script.version = 900;
    script.identity = "WIMCTRL042";
    ScriptedWim network(script);
    network.Connect();

    ASSERT_TRUE(network.IsConnected());
    EXPECT_EQ(network.Description(), "WIM2 (WIMCTRL042)");
    EXPECT_EQ(network.ControllerID(), "WIMCTRL042");
    EXPECT_EQ(network.NetworkType(), eNetworkType::WIMV2);
    EXPECT_EQ(network.MaximumAllowableNumberOfModules(), 200);
    // Whatever its version, a wireless controller never offers UltraHigh nor
    // a dynamic stream.
    EXPECT_EQ(network.AvailableSpeeds(), (std::vector<eNetSpeed>{eNetSpeed::Low, eNetSpeed::High}));
    EXPECT_TRUE(network.BufferedExternalSourceCapable());
    EXPECT_TRUE(network.ReadBurstCapable());
    EXPECT_FALSE(network.DynamicCapable());
    EXPECT_FALSE(network.Dynamic2Capable());
    EXPECT_FALSE(network.DynamicExternalSourceCapable());
    // The first connection's requests must be the exact bring-up sequence, with the codes {0, 5}
    // for the two offered speeds.
    EXPECT_EQ(network.Requests(0), KyraxTest::BringUpRequests(8, {0, 5}));
    EXPECT_THROW(network.Configuration()->OpenDynamicStreamFn(), std::runtime_error);
}

TEST(WimNetwork, SilentControllerLeavesTheNetworkUnconnected)
{
    ScriptedWim network([](const Bytes&) { return Bytes{}; });
    testing::internal::CaptureStderr();
    network.Connect();
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(network.IsConnected());
    EXPECT_NE(messages.find("Controller GetInfo Failed\n"), std::string::npos);
    EXPECT_NE(messages.find("Unable to communicate with WIM. Sockets error number: "), std::string::npos);
    // The peer records the single {'B', 0, 0} frame and nothing after it, so the failed bring-up
    // sends no further requests.
    EXPECT_EQ(network.Requests(0), (std::vector<Bytes>{{'B', 0, 0}}));
}

TEST(WimNetwork, ConnectionClosedMidAnswerIsReopenedForTheNextCommand)
{
    KyraxTest::ControllerScript script;
    script.moduleAnswers['1'] = {'1', 0x34, 0x12};
    // The first module command gets half its answer, then the connection goes.
    auto firstModuleCommand = std::make_shared<std::atomic<bool>>(true);
    // The flag is shared through a shared_ptr because both lambdas are copied into std::function
    // and each open copies them again.
    auto answer = [script, firstModuleCommand](const Bytes& request) -> Bytes {
        if (request[0] == 0x02 && firstModuleCommand->load())
            return {0, 3, '1'};
        return script(request);
    };
    // The peer calls the answer function before this one, so for the first module command the
    // answer still sees true and then the exchange here sets it to false and triggers the hang-up.
    auto hangUp = [firstModuleCommand](const Bytes& request) {
        return request[0] == 0x02 && firstModuleCommand->exchange(false);
    };
    ScriptedWim network(answer, hangUp);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());

    const unsigned char payload[] = {'1', 1};
    const ModuleCommandReply lost = ExchangeModuleCommand(network.Configuration(), read1(payload), 0);
    // The truncated answer fails with status 255 and no length instead of returning the one byte
    // that did arrive.
    EXPECT_EQ(lost.Status, 255u);
    EXPECT_EQ(lost.Length, 0u);

    const ModuleCommandReply good = ExchangeModuleCommand(network.Configuration(), read1(payload), 0);
    EXPECT_EQ(network.Opens(), 2u);
    EXPECT_EQ(good.Status, 0u);
    EXPECT_EQ(good.Data, (Bytes{'1', 0x34, 0x12}));
    // The reopened connection carries only the module command: reply length 3, payload length 2,
    // then '1', 1; no bring-up is repeated on it.
    EXPECT_EQ(network.Requests(1), (std::vector<Bytes>{{0x02, 3, 2, '1', 1}}));
}

TEST(WimNetwork, ControllerThatHungUpWhileIdleIsReconnectedBeforeTheNextCommand)
{
    KyraxTest::ControllerScript script;
    script.moduleAnswers['1'] = {'1', 0x34, 0x12};
    // The first module command is answered in full, then the controller
    // drops the connection.
    auto first = std::make_shared<std::atomic<bool>>(true);
    ScriptedWim network(script, [first](const Bytes& request) { return request[0] == 0x02 && first->exchange(false); });
    network.Connect();
    ASSERT_TRUE(network.IsConnected());

    const unsigned char payload[] = {'1', 1};
    EXPECT_EQ(ExchangeModuleCommand(network.Configuration(), read1(payload), 0).Status, 0u);
    // Waiting here makes sure the second command goes out only after the peer has really shut the
    // first connection down.
    ASSERT_TRUE(network.Peer(0).WaitForHangUps(1, std::chrono::seconds(5)));
    // Nothing is lost: the hang-up is noticed before the command goes out.
    const ModuleCommandReply next = ExchangeModuleCommand(network.Configuration(), read1(payload), 0);
    EXPECT_EQ(next.Status, 0u);
    EXPECT_EQ(next.Data, (Bytes{'1', 0x34, 0x12}));
    // The second open proves the command was sent on a new connection and not on the one that had
    // hung up.
    EXPECT_EQ(network.Opens(), 2u);
}

TEST(WimNetwork, WrongEchoFailsAndTheNextAnswerStaysAligned)
{
    KyraxTest::ControllerScript script;
    script.moduleAnswers['V'] = {'Q', 0x00};
    script.moduleAnswers['1'] = {'1', 0x01, 0x02};
    ScriptedWim network(script);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());

    const unsigned char setMode[] = {'V', 1, 41, 0, 0, 0};
    ModuleCommand c = read1(setMode);
    c.PayloadLength = 6;
    c.ReplyLength = 2;
    // The answer starts with 'Q' while 'V' is passed as the byte to check against, so the exchange
    // fails with status 255.
    EXPECT_EQ(ExchangeModuleCommand(network.Configuration(), c, 'V').Status, 255u);

    const unsigned char payload[] = {'1', 1};
    // Still succeeds because the failed exchange consumed the whole two-byte wrong answer and left
    // nothing to be mistaken for this one.
    const ModuleCommandReply next = ExchangeModuleCommand(network.Configuration(), read1(payload), 0);
    EXPECT_EQ(next.Status, 0u);
    EXPECT_EQ(next.Data, (Bytes{'1', 0x01, 0x02}));
}

TEST(WimNetwork, LongAnswersUseTheThreeByteHeader)
{
    KyraxTest::ControllerScript script;
    Bytes burst{'T'};
    // A 300-byte answer: 'T' followed by 299 counting bytes.
    for (int i = 1; i < 300; ++i)
        burst.push_back((unsigned char)i);
    script.moduleAnswers['T'] = burst;
    ScriptedWim network(script);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());

    const unsigned char payload[] = {'T', 75};
    ModuleCommand c = read1(payload);
    c.ReplyLength = 300;
    const ModuleCommandReply reply = ExchangeModuleCommand(network.Configuration(), c, 'T', true);
    EXPECT_EQ(reply.Status, 0u);
    EXPECT_EQ(reply.Data, burst);
    // A 300-byte reply needs more than one length byte, so the request goes out as 0x20 with the
    // reply length 0x01, 0x2C high byte first, then the payload length 2 and the payload.
    EXPECT_EQ(network.Requests(0).back(), (Bytes{0x20, 0x01, 0x2C, 2, 'T', 75}));
}

// A ping answer too short to carry an identity and a check word is no
// module, but it is an answer: the slot is tried again up to the miss limit
// instead of being given up like a silent one after two tries.
TEST(WimNetwork, ShortPingAnswerIsAMissNotASilence)
{
    constexpr int MissLimit = 30;
    constexpr int TimeoutLimit = 2;
    constexpr unsigned char ShortAnswerSlot = 0;
    KyraxTest::ControllerScript script;
    auto answer = [script](const Bytes& request) -> Bytes {
        // 0x02, reply length, payload length, ':', 0x00, slot
        if (request[0] == 0x02 && request.size() == 6 && request[3] == ':')
            return request[5] == ShortAnswerSlot ? Bytes{0, 5, ':', 'P', 'B', '0', '0'} : Bytes{0xFF, 0};
        return script(request);
    };
    ScriptedWim network(answer);
    network.Connect();
    ASSERT_TRUE(network.IsConnected());

    // No slot yields a module, so the ping finds 0 modules.
    EXPECT_EQ(network.Ping(), 0);

    EXPECT_EQ(network.ModuleCount(), 0);
    std::map<int, int> pingsPerSlot;
    for (const Bytes& request : network.Requests(0))
        if (request[0] == 0x02 && request.size() == 6 && request[3] == ':')
            ++pingsPerSlot[request[5]];
    // Every slot from 0 to 31 must have been pinged, at least once each.
    ASSERT_EQ(pingsPerSlot.size(), 32u);
    EXPECT_EQ(pingsPerSlot[ShortAnswerSlot], MissLimit);
    for (int slot = 1; slot < 32; ++slot)
        EXPECT_EQ(pingsPerSlot[slot], TimeoutLimit) << "slot " << slot;
}

} // namespace
