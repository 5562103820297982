// Module command frames and answers on serial and socket controllers.
#include "ScriptedStream.h"
#include "detail/StreamFrames.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

namespace {

// Payload points into the caller's vector and is not copied, so the vector must outlive the
// returned command. Each test encodes within the same statement.
ModuleCommand command(eCommandType type, int replyLength, const Bytes& payload)
{
    ModuleCommand c;
    c.CommandType = type;
    c.ReplyLength = replyLength;
    c.PayloadLength = int(payload.size());
    c.Payload = payload.data();
    return c;
}

// An empty frame means the encoder is expected to refuse the command and return no bytes.
struct FrameCase {
    const char* name;
    eCommandType type;
    int replyLength;
    Bytes payload;
    Bytes frame;
};

class RequestFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrame, HasTheControllerLayout)
{
    const FrameCase& c = GetParam();
    // The whole encoded vector must equal the expected frame byte for byte.
    EXPECT_EQ(detail::EncodeStreamRequest(command(c.type, c.replyLength, c.payload)), c.frame);
}

const Bytes readCommand{'1', 0x03};

// The expected frames show the layout. An addressed command is 0x02, the reply length, the payload
// length and the payload, as long as the reply length is at most 250. From 251 it is 0x20 and then
// the reply length in two big-endian bytes: 300 = 0x01,0x2C. Broadcast (0x00) and variable-reply
// (0x0E) frames carry no reply length. An unknown type, an empty payload, 256 payload bytes, a
// reply length of 70000 (over 0xFFFF) or a negative one all yield nothing.
INSTANTIATE_TEST_SUITE_P(
    Frames, RequestFrame,
    testing::Values(
        FrameCase{"ShortHeaderUpTo250", eCommandType::AddressedCommand, 250, readCommand, {0x02, 250, 2, '1', 3}},
        FrameCase{"SmallReply", eCommandType::AddressedCommand, 3, readCommand, {0x02, 3, 2, '1', 3}},
        FrameCase{"LongHeaderFrom251", eCommandType::AddressedCommand, 251, readCommand, {0x20, 0x00, 0xFB, 2, '1', 3}},
        FrameCase{"LongHeader300", eCommandType::AddressedCommand, 300, readCommand, {0x20, 0x01, 0x2C, 2, '1', 3}},
        FrameCase{"Broadcast", eCommandType::BroadcastCommand, 0, {'R', 0x00}, {0x00, 2, 'R', 0}},
        FrameCase{"VariableReply", eCommandType::VariableReplyCommand, 0, {'2', 0x01}, {0x0E, 2, '2', 1}},
        FrameCase{"UnknownTypeSendsNothing", eCommandType(7), 3, readCommand, {}},
        FrameCase{"EmptyPayloadSendsNothing", eCommandType::AddressedCommand, 3, {}, {}},
        FrameCase{"PayloadOver255SendsNothing", eCommandType::AddressedCommand, 3, Bytes(256, 'x'), {}},
        FrameCase{"ReplyLengthBeyond16BitsSendsNothing", eCommandType::AddressedCommand, 70000, readCommand, {}},
        FrameCase{"NegativeReplyLengthSendsNothing", eCommandType::AddressedCommand, -1, readCommand, {}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

TEST(RequestFrame, Payload255StillFitsTheLengthByte)
{
    const Bytes payload(255, 'x');
    const Bytes frame = detail::EncodeStreamRequest(command(eCommandType::VariableReplyCommand, 0, payload));
    // 257 = one type byte, one payload length byte and 255 payload bytes. A variable-reply frame
    // has no reply length byte.
    ASSERT_EQ(frame.size(), 257u);
    EXPECT_EQ(frame[1], 255);
}

// incoming is what the stream serves. echo is the byte the first data byte must equal, and 0 skips
// that check. longHeader selects a two-byte length.
struct ReplyCase {
    const char* name;
    Bytes incoming;
    unsigned char echo;
    bool longHeader;
    std::uint32_t status;
    Bytes data;
};

class StreamReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(StreamReply, FollowsTheReplyRules)
{
    const ReplyCase& c = GetParam();
    KyraxTest::ScriptedStream stream(c.incoming);
    const detail::StreamReplyOutcome outcome = detail::ReadStreamReply(stream, c.echo, c.longHeader);
    EXPECT_EQ(outcome.Reply.Status, c.status);
    // On failure, Length and Data must both be empty, not partly filled.
    EXPECT_EQ(outcome.Reply.Length, c.data.size());
    EXPECT_EQ(outcome.Reply.Data, c.data);
}

// A reply is a status byte, a length (one byte, or two big-endian bytes with longHeader) and that
// many data bytes. The status is passed on unchanged (9 stays 9). Every failure gives status 255
// with no data: a wrong echo, no header or half of one, a length of 0, or 5 bytes announced with 2
// arriving.
INSTANTIATE_TEST_SUITE_P(
    Replies, StreamReply,
    testing::Values(
        ReplyCase{"Good", {0, 3, '1', 0x34, 0x12}, '1', false, 0, {'1', 0x34, 0x12}},
        ReplyCase{"EchoZeroDisablesTheCheck", {0, 2, '!', 7}, 0, false, 0, {'!', 7}},
        ReplyCase{"ControllerStatusPassesOn", {9, 1, 'X'}, 0, false, 9, {'X'}},
        ReplyCase{"WrongEcho", {0, 2, 'Q', 1}, 'V', false, 255, {}},
        ReplyCase{"NoHeader", {}, 0, false, 255, {}},
        ReplyCase{"HalfHeader", {0}, 0, false, 255, {}},
        ReplyCase{"ZeroLength", {0, 0}, 0, false, 255, {}},
        ReplyCase{"AnswerCutShort", {0, 5, '1', 0x01}, 0, false, 255, {}},
        ReplyCase{"LongHeaderIsBigEndian", {0, 0x00, 0x03, 'T', 1, 2}, 'T', true, 0, {'T', 1, 2}}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(StreamReply, LongHeaderCarriesMoreThan255Bytes)
{
    // 0x012C = 300 announced. 'T' and the values 1 to 299 make exactly 300 data bytes, and the
    // last one is 299.
    Bytes incoming{0, 0x01, 0x2C, 'T'};
    for (int i = 1; i < 300; ++i)
        incoming.push_back((unsigned char)i);
    KyraxTest::ScriptedStream stream(incoming);
    const auto outcome = detail::ReadStreamReply(stream, 'T', true);
    ASSERT_EQ(outcome.Reply.Status, 0u);
    ASSERT_EQ(outcome.Reply.Length, 300u);
    EXPECT_EQ(outcome.Reply.Data.back(), (unsigned char)299);
}

TEST(StreamReply, ReportsWhetherTheHeaderArrived)
{
    // {0, 0} is a complete header even though a zero length fails the reply, as in the ZeroLength
    // case. HeaderArrived is true all the same.
    KyraxTest::ScriptedStream withHeader(Bytes{0, 0});
    EXPECT_TRUE(detail::ReadStreamReply(withHeader, 0, false).HeaderArrived);
    KyraxTest::ScriptedStream silent;
    EXPECT_FALSE(detail::ReadStreamReply(silent, 0, false).HeaderArrived);
}

} // namespace
