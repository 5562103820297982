// The commands the network itself sends.
#include "KyraxCommands.h"
#include "RecordingTransport.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

namespace {

// The configuration owns the recording transport, and the fixture keeps a raw pointer to it.
// Because config is declared before transport, it outlives every use of that pointer.
struct CommandsFixture : testing::Test {
    CommandsFixture()
    {
        auto owned = std::make_unique<KyraxTest::RecordingTransport>();
        transport = owned.get();
        config.Transport = std::move(owned);
    }
    NetworkConfiguration config;
    KyraxTest::RecordingTransport* transport;
    KyraxCommands commands;
};

TEST_F(CommandsFixture, SetModeSendsModeAndValueLittleEndianAndReturnsAnswerByteOne)
{
    ModuleCommandReply answer;
    answer.Status = 0;
    answer.Length = 2;
    answer.Data = {'V', 0x2A};
    transport->replies.push_back(answer);

    // Address 3 with DebounceTime and value 0x1234 must go out as 'V', 3, the mode as 120, 0, and
    // then the value low byte first, 0x34, 0x12. The answer's second byte, 0x2A, becomes the
    // result's Value.
    const KyraxStatusValue result = commands.KyraxSetMode(&config, 3, eSetModeMode::DebounceTime, 0x1234);

    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].type, eCommandType::AddressedCommand);
    EXPECT_EQ(transport->sent[0].replyLength, 2);
    EXPECT_EQ(transport->sent[0].payload, (Bytes{'V', 3, 120, 0, 0x34, 0x12}));
    // The reply is read expecting the command letter 'V' echoed back.
    EXPECT_EQ(transport->echoes[0], 'V');
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Value, 0x2A);
}

TEST_F(CommandsFixture, SetModeFailureKeepsTheStatusAndNoValue)
{
    // With no reply scripted, the transport returns a default reply, and the result carries status
    // 255 and a Value of 0.
    const KyraxStatusValue result = commands.KyraxSetMode(&config, 1, eSetModeMode::SpeedHigh, 0);
    EXPECT_EQ(result.Status, 255);
    EXPECT_EQ(result.Value, 0);
}

TEST_F(CommandsFixture, ControlAndResetAreBroadcastsWithoutAnswer)
{
    commands.KyraxControl(&config, eKyraxControlAction::SpeedChange);
    commands.KyraxRst(&config);
    // Both commands are broadcasts, so the transport records two sends and no read.
    EXPECT_EQ(transport->Calls(), (std::vector<std::string>{"send W", "send R"}));
    EXPECT_EQ(transport->sent[0].type, eCommandType::BroadcastCommand);
    EXPECT_EQ(transport->sent[0].payload, (Bytes{'W', 0, 10}));
    EXPECT_EQ(transport->sent[1].type, eCommandType::BroadcastCommand);
    EXPECT_EQ(transport->sent[1].payload, (Bytes{'R', 0}));
}

} // namespace
