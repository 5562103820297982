// What each command puts on the wire: command type, expected answer length,
// payload bytes, and how the answer is asked for.
#include "FakeTransport.h"
#include "KyraxCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace KyraxLibrary;
using namespace KyraxCommandsTest;

namespace {

// One row of the command table. call issues a single command on a fresh network, and type,
// replyLength and payload must match, byte for byte, the one frame FakeTransport records.
struct PayloadCase {
    std::string name;
    std::function<void(KyraxCommands&, NetworkConfiguration*)> call;
    eCommandType type;
    int replyLength;
    Bytes payload;
    // The read that follows; none for a broadcast.
    std::optional<ReadRequest> read;
};

// Supplies gtest's per-instance suffix from the row's name, so every name in the table has to be
// unique and made only of letters, digits and underscores.
std::string caseName(const testing::TestParamInfo<PayloadCase>& info) { return info.param.name; }

// Carries no state. Each test builds its own FakeNetwork, so the sent and reads logs start empty
// and hold only the command under test.
class CommandPayload : public testing::TestWithParam<PayloadCase> {};

TEST_P(CommandPayload, GoesOutAsDescribed)
{
    const PayloadCase& c = GetParam();
    // FakeNetwork hands ownership of a FakeTransport to config and keeps a raw pointer to it, so
    // the logs stay reachable for as long as network lives.
    FakeNetwork network;
    KyraxCommands commands;
    // No answer is queued, so any ReadReply made here returns a default-constructed reply. These
    // cases check only what goes out and how the answer is requested.
    c.call(commands, &network.config);

    // ASSERT rather than EXPECT: a count other than one ends the test here, so sent[0] below never
    // indexes an empty log.
    ASSERT_EQ(network.transport->sent.size(), 1u);
    const SentCommand& sent = network.transport->sent[0];
    EXPECT_EQ(sent.Type, c.type);
    // Broadcast and variable-reply rows carry 0 here. Addressed rows carry the fixed answer size
    // handed to the transport with the frame.
    EXPECT_EQ(sent.ReplyLength, c.replyLength);
    EXPECT_EQ(sent.Payload, c.payload);
    // When a read is expected, exactly one ReadReply must follow, passing the row's echo byte and
    // header flag. Rows built with echo(0) expect 0 as that byte.
    if (c.read) {
        ASSERT_EQ(network.transport->reads.size(), 1u);
        EXPECT_EQ(network.transport->reads[0].ExpectedEcho, c.read->ExpectedEcho);
        EXPECT_EQ(network.transport->reads[0].LongHeader, c.read->LongHeader);
    } else {
        // Broadcast rows use std::nullopt, and any ReadReply call would show up in reads.
        EXPECT_TRUE(network.transport->reads.empty()) << "a broadcast has no answer to read";
    }
}

// One-letter aliases that keep the table rows short.
const auto A = eCommandType::AddressedCommand;
const auto B = eCommandType::BroadcastCommand;
const auto V = eCommandType::VariableReplyCommand;

// longHeader defaults to false. Readburst asks for four answer bytes per count plus one: 2 gives
// 9, 62 gives 249 and 63 gives 253, and the header flag flips from false to true between those
// last two. ReadMemory asks for the count plus one: 16 gives 17, and 300 gives 301 with the long
// header.
ReadRequest echo(unsigned char letter, bool longHeader = false) { return {letter, longHeader}; }

// SetAddr keeps ten identity characters, so "ABCDEFGHIJKL" loses K and L, and "AB12" is padded
// with six blanks to ten. Multi-byte numbers go out low byte first: Preset's 0x12345678 as 78 56
// 34 12, and ConfigRead's 0x0102 and 0x0304 as 02 01 04 03. ReadMemory puts the same four bytes
// after the address in both rows, then the 32-bit memory address (0x00012345 as 45 23 01 00) and
// the 16-bit count (300 as 2C 01).
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandPayload,
    testing::Values(
        PayloadCase{"SetAddr", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxSetAddr(c, "ABCDEFGHIJKL", 7); },
                    A, 2, Bytes{'S', 7, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 0x00}, echo('S')},
        PayloadCase{"SetAddrShortIdentityIsBlankPadded",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxSetAddr(c, "AB12", 3); }, A, 2,
                    Bytes{'S', 3, 'A', 'B', '1', '2', ' ', ' ', ' ', ' ', ' ', ' ', 0x00}, echo('S')},
        PayloadCase{"Notify", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxNotify(c); }, A, 11,
                    Bytes{'N', 0x00}, echo('N')},
        PayloadCase{"Identify", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxIdentify(c, 4); }, A, 30,
                    Bytes{'I', 4}, echo('I')},
        PayloadCase{"GetProbeID", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxGetProbeID(c, 5); }, A, 11,
                    Bytes{'i', 5}, echo('i')},
        PayloadCase{"GetInfo", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxGetInfo(c, 6); }, A, 41,
                    Bytes{'B', 6}, echo('B')},
        PayloadCase{"Ping", [](KyraxCommands& k, NetworkConfiguration* c) { k.Ping(c, 31); }, A, 13,
                    Bytes{':', 0x00, 31}, echo(':')},
        PayloadCase{"Read1", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxRead1(c, 2); }, A, 3,
                    Bytes{'1', 2}, echo(0)},
        PayloadCase{"Read2", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxRead2(c, 2); }, A, 5,
                    Bytes{'L', 2}, echo(0)},
        PayloadCase{"Readburst2", [](KyraxCommands& k, NetworkConfiguration* c) { k.Readburst(c, 2); }, A, 9,
                    Bytes{'T', 2}, echo('T')},
        PayloadCase{"Readburst62ShortHeader", [](KyraxCommands& k, NetworkConfiguration* c) { k.Readburst(c, 62); },
                    A, 249, Bytes{'T', 62}, echo('T', false)},
        PayloadCase{"Readburst63LongHeader", [](KyraxCommands& k, NetworkConfiguration* c) { k.Readburst(c, 63); },
                    A, 253, Bytes{'T', 63}, echo('T', true)},
        PayloadCase{"Preset",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxPreset(c, 9, 0x12345678u); }, A, 2,
                    Bytes{'P', 9, 0x78, 0x56, 0x34, 0x12}, echo(0)},
        PayloadCase{"SetMode",
                    [](KyraxCommands& k, NetworkConfiguration* c) {
                        // The mode enum travels as a two-byte field (120, 0 here), followed by the
                        // value low byte first, so 0x1234 becomes 34 12.
                        k.KyraxSetMode(c, 3, eSetModeMode::DebounceTime, 0x1234);
                    },
                    A, 2, Bytes{'V', 3, 120, 0, 0x34, 0x12}, echo('V')},
        PayloadCase{"SetModeNegativeValueKeepsLow16Bits",
                    [](KyraxCommands& k, NetworkConfiguration* c) {
                        // -2 has the 16-bit pattern 0xFFFE, and the row expects exactly those two
                        // bytes, FE FF, in the value field.
                        k.KyraxSetMode(c, 1, eSetModeMode::DynamicMasterHigh, -2);
                    },
                    A, 2, Bytes{'V', 1, 64, 0, 0xFE, 0xFF}, echo('V')},
        PayloadCase{"Control",
                    [](KyraxCommands& k, NetworkConfiguration* c) {
                        // A broadcast with 0x00 where addressed commands put the address, and the
                        // action's code (21 for DynamicStop) in the third byte. No answer is read
                        // afterwards.
                        k.KyraxControl(c, eKyraxControlAction::DynamicStop);
                    },
                    B, 0, Bytes{'W', 0x00, 21}, std::nullopt},
        PayloadCase{"Clr", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxClr(c, 8); }, A, 2, Bytes{'C', 8},
                    echo('C')},
        PayloadCase{"Rst", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxRst(c); }, B, 0,
                    Bytes{'R', 0x00}, std::nullopt},
        PayloadCase{"ClearTCon", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxClearTCon(c); }, B, 0,
                    Bytes{'r', 0x00}, std::nullopt},
        PayloadCase{"Difference", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxDifference(c, 2); }, A, 2,
                    Bytes{'F', 2}, echo(0)},
        PayloadCase{"StartDiff", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxStartDiff(c); }, B, 0,
                    Bytes{'O', 0x00}, std::nullopt},
        PayloadCase{"StopDiff", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxStopDiff(c); }, B, 0,
                    Bytes{'H', 0x00}, std::nullopt},
        PayloadCase{"ReadDiff1", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxReadDiff1(c, 2); }, A, 13,
                    Bytes{'D', 2}, echo(0)},
        PayloadCase{"ReadDiff2", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxReadDiff2(c, 2); }, A, 9,
                    Bytes{'X', 2}, echo(0)},
        PayloadCase{"Direction", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxDirection(c, 2); }, A, 2,
                    Bytes{'U', 2}, echo('U')},
        PayloadCase{"RefMark", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxRefMark(c, 2); }, A, 2,
                    Bytes{'K', 2}, echo(0)},
        PayloadCase{"GetStatus", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxGetStatus(c, 2); }, A, 4,
                    Bytes{'G', 2}, echo('G')},
        PayloadCase{"ConfigRead",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxConfigRead(c, 2, 0x0102, 0x0304); }, A, 36,
                    Bytes{'c', 2, 0x02, 0x01, 0x04, 0x03}, echo('c')},
        PayloadCase{"PipeReceive", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxPipeReceive32(c, 2); }, A,
                    36, Bytes{'.', 2}, echo('.')},
        PayloadCase{"PassThroughRxChannelShiftedInFourthByte",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxPassThroughRx(c, 2, 13); }, A, 132,
                    Bytes{'e', 2, 13, 3}, echo(0)},
        PayloadCase{"ReadMemory",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxReadMemory(c, 2, 0x00012345, 16); }, A, 17,
                    Bytes{'M', 2, 0x17, 0x9E, 0x3C, 0x5A, 0x45, 0x23, 0x01, 0x00, 16, 0}, echo(0)},
        PayloadCase{"ReadMemoryLongAnswerUsesLongHeader",
                    [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxReadMemory(c, 1, 0, 300); }, A, 301,
                    Bytes{'M', 1, 0x17, 0x9E, 0x3C, 0x5A, 0, 0, 0, 0, 0x2C, 0x01}, echo(0, true)},
        PayloadCase{"Read3",
                    [](KyraxCommands& k, NetworkConfiguration* c) {
                        // Payload order is letter, address, the third argument (2), the control
                        // code (4), the 16-bit value low byte first (0B 0A) and the unit code (2).
                        // The reply length is 0, as in every variable-reply row.
                        k.KyraxRead3(c, 4, 2, eRead3_ControlCode::TaggedInt7DPs, 0x0A0B, eRead3_UOM::Mils);
                    },
                    V, 0, Bytes{'a', 4, 2, 4, 0x0B, 0x0A, 2}, echo('a')},
        PayloadCase{"ReadBuffered1", [](KyraxCommands& k, NetworkConfiguration* c) { k.KyraxReadBuffered1(c, 3); },
                    V, 0, Bytes{'2', 3}, echo(0)}),
    caseName);

// Blocks protected by the 16-bit checksum.

TEST(ChecksummedBlocks, ConfigWriteOfExactly32BytesIsOne41ByteBlock)
{
    FakeNetwork network;
    // Thirty-two distinct bytes, 0xE0 to 0xFF, so a shifted or dropped byte would change the
    // payload.
    Bytes data(32);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (unsigned char)(0xE0 + i);
    KyraxCommands().KyraxConfigWrite(&network.config, 5, 0x0201, 0x0403, data.data(), 32);

    ASSERT_EQ(network.transport->sent.size(), 1u);
    const SentCommand& sent = network.transport->sent[0];
    // The header is letter, address, the two 16-bit arguments low byte first, and the data count.
    // 7 header bytes plus 32 data bytes plus the 2-byte checksum make 41, so no zero padding sits
    // before the checksum here.
    Bytes expected{'b', 5, 0x01, 0x02, 0x03, 0x04, 32};
    expected.insert(expected.end(), data.begin(), data.end());
    expected.resize(41);
    // sealBlock fills bytes 39 and 40 from the sum of bytes 0 to 38.
    sealBlock(expected);
    EXPECT_EQ(sent.Payload, expected);
    EXPECT_EQ(sent.ReplyLength, 2);
    // at(0) throws instead of reading past the end if no ReadReply was made, and gtest reports
    // that as a failure.
    EXPECT_EQ(network.transport->reads.at(0).ExpectedEcho, 'b');
}

TEST(ChecksummedBlocks, ShortDataIsZeroPaddedAndTheChecksumClosesTheSum)
{
    // "b"=0x62 + 1 + 7 + 0 + 0 + 0 + 1 count + 0x41 = 0xAC, negated 0xFF54.
    FakeNetwork network;
    const unsigned char data[] = {0x41};
    KyraxCommands().KyraxConfigWrite(&network.config, 1, 7, 0, data, 1);
    const Bytes& payload = network.transport->sent.at(0).Payload;
    // The block is 41 bytes whatever the data count. The single data byte sits at 7, bytes 8 to 38
    // are zero padding, and 39 and 40 hold 0xFF54 low byte first.
    ASSERT_EQ(payload.size(), 41u);
    EXPECT_EQ(payload[7], 0x41);
    for (std::size_t i = 8; i < 39; ++i)
        EXPECT_EQ(payload[i], 0) << "byte " << i;
    EXPECT_EQ(payload[39], 0x54);
    EXPECT_EQ(payload[40], 0xFF);
}

TEST(ChecksummedBlocks, PipeSendIsA37ByteBlock)
{
    FakeNetwork network;
    const unsigned char data[] = {1, 2, 3};
    KyraxCommands().KyraxPipeSend32(&network.config, 4, data, 3);
    // The pipe header is only three bytes (letter, address, count), so 3 + 32 + 2 = 37. The three
    // data bytes are followed by zeros up to byte 34.
    Bytes expected{'-', 4, 3, 1, 2, 3};
    expected.resize(37);
    sealBlock(expected);
    EXPECT_EQ(network.transport->sent.at(0).Payload, expected);
    EXPECT_EQ(network.transport->sent.at(0).ReplyLength, 2);
    EXPECT_EQ(network.transport->reads.at(0).ExpectedEcho, '-');
}

TEST(ChecksummedBlocks, PassThroughTxIsA135ByteBlockWithTheChannelShiftedInTheFourthByte)
{
    FakeNetwork network;
    KyraxCommands().KyraxPassThroughTx(&network.config, 6, 9, "GET ID\r\n");
    // The header is letter, address, channel 9, the byte 2 and the text length 8, then the text. 5
    // + 128 + 2 = 135, so the eight characters are followed by 120 zero bytes before the checksum.
    Bytes expected{'d', 6, 9, 2, 8, 'G', 'E', 'T', ' ', 'I', 'D', '\r', '\n'};
    expected.resize(135);
    sealBlock(expected);
    EXPECT_EQ(network.transport->sent.at(0).Payload, expected);
    EXPECT_EQ(network.transport->sent.at(0).ReplyLength, 2);
    // Unlike the pipe and configuration writes, the answer is requested with 0 instead of the
    // command letter.
    EXPECT_EQ(network.transport->reads.at(0).ExpectedEcho, 0);
}

TEST(ChecksummedBlocks, PassThroughTextOf128CharactersFitsExactly)
{
    FakeNetwork network;
    // 128 characters fill bytes 5 to 132 with nothing left over, so payload[132] is the last
    // character and the checksum follows at 133 and 134.
    KyraxCommands().KyraxPassThroughTx(&network.config, 1, 0, std::string(128, 'x'));
    const Bytes& payload = network.transport->sent.at(0).Payload;
    ASSERT_EQ(payload.size(), 135u);
    EXPECT_EQ(payload[4], 128);
    EXPECT_EQ(payload[132], 'x');
}

// Typed configuration writes put the value little-endian at offset 0.

struct TypedWriteCase {
    std::string name;
    // Returns the command's int result, which the test expects to be 0 once an answer is queued.
    std::function<int(KyraxCommands&, NetworkConfiguration*)> call;
    Bytes data;
};

class TypedConfigWrite : public testing::TestWithParam<TypedWriteCase> {};

TEST_P(TypedConfigWrite, SendsTheValueBytes)
{
    FakeNetwork network;
    // Queues an answer of 'b' then 0 so the write's read receives something. The test expects that
    // answer to make the call return 0.
    network.transport->answer({'b', 0});
    KyraxCommands commands;
    EXPECT_EQ(GetParam().call(commands, &network.config), 0);
    const Bytes& payload = network.transport->sent.at(0).Payload;
    ASSERT_EQ(payload.size(), 41u);
    // Address 2, the second argument 9 low byte first, and offset 0 as two zero bytes. Only the
    // header and data are compared, not the padding or checksum.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 6), (Bytes{'b', 2, 9, 0, 0, 0}));
    // Byte 6 is the count, which equals the value's size: 1, 2, 4, 4, 8 or 5 across the rows. The
    // string's count is its length, with no terminator.
    EXPECT_EQ(payload[6], GetParam().data.size());
    EXPECT_EQ(Bytes(payload.begin() + 7, payload.begin() + 7 + long(GetParam().data.size())), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TypedConfigWrite,
    testing::Values(
        TypedWriteCase{"Byte", [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxConfigWrite_Byte(c, 2, 9, 0xAB); },
                       Bytes{0xAB}},
        TypedWriteCase{"UInt16",
                       [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxConfigWrite_UInt16(c, 2, 9, 0xBEEF); },
                       Bytes{0xEF, 0xBE}},
        TypedWriteCase{"Int", [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxConfigWrite_Int(c, 2, 9, -2); },
                       Bytes{0xFE, 0xFF, 0xFF, 0xFF}},
        TypedWriteCase{"UInt",
                       [](KyraxCommands& k, NetworkConfiguration* c) {
                           return k.KyraxConfigWrite_UInt(c, 2, 9, 0xDEADBEEFu);
                       },
                       Bytes{0xEF, 0xBE, 0xAD, 0xDE}},
        TypedWriteCase{"Int64",
                       [](KyraxCommands& k, NetworkConfiguration* c) {
                           // The 64-bit value goes out as all eight bytes, lowest first.
                           return k.KyraxConfigWrite_Int64(c, 2, 9, 0x0102030405060708L);
                       },
                       Bytes{8, 7, 6, 5, 4, 3, 2, 1}},
        TypedWriteCase{"String",
                       [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxConfigWrite_String(c, 2, 9, "WHT-1"); },
                       Bytes{'W', 'H', 'T', '-', '1'}}),
    [](const testing::TestParamInfo<TypedWriteCase>& info) { return info.param.name; });

// Arguments that cannot be put on the wire are refused before anything is sent.

TEST(Refusals, OverlongDataAndTextThrowBeforeAnythingIsSent)
{
    FakeNetwork network;
    KyraxCommands commands;
    // 33 bytes is one past the 32 that ConfigWrite and PipeSend accept.
    const Bytes data(33, 1);
    EXPECT_THROW(
        {
            try {
                commands.KyraxConfigWrite(&network.config, 1, 1, 0, data.data(), 33);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "KyraxConfigWrite data bytes exceeded");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
            try {
                commands.KyraxPipeSend32(&network.config, 1, data.data(), 33);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Payload Length Too Long");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
            try {
                // 129 characters, one past the 128 that fit in the block.
                commands.KyraxPassThroughTx(&network.config, 1, 0, std::string(129, 'x'));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Command cannot be > 128 characters");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(commands.KyraxConfigWrite_String(&network.config, 1, 1, std::string(33, 'x')), std::runtime_error);
    // A negative count, and a null data pointer with a positive count, are refused with the same
    // exception type. Only the type is checked here.
    EXPECT_THROW(commands.KyraxConfigWrite(&network.config, 1, 1, 0, data.data(), -1), std::runtime_error);
    EXPECT_THROW(commands.KyraxConfigWrite(&network.config, 1, 1, 0, nullptr, 4), std::runtime_error);
    // None of the seven refused calls produced a frame, so every one of these checks runs before
    // SendCommand.
    EXPECT_TRUE(network.transport->sent.empty());
}

TEST(Refusals, ArgumentsOutsideTheirByteFieldsAreReportedAndNothingIsSent)
{
    FakeNetwork network;
    KyraxCommands commands;
    // Values outside a one-byte field come back as status 0x0B instead of an exception: address
    // 256 or -1, and Identify's 300.
    EXPECT_EQ(commands.KyraxRead1(&network.config, 256).Status, 0x0B);
    EXPECT_EQ(commands.KyraxSetAddr(&network.config, "ABCDEFGHIJ", -1).Status, 0x0B);
    EXPECT_EQ(commands.KyraxIdentify(&network.config, 300).Status, 0x0B);
    // Readburst refuses counts of 0 and 256 with 0x20. ReadMemory refuses 0 and 0xFFFF bytes with
    // 0x19, while the table above accepts 300.
    EXPECT_EQ(commands.Readburst(&network.config, 0).Status, 0x20);
    EXPECT_EQ(commands.Readburst(&network.config, 256).Status, 0x20);
    EXPECT_EQ(commands.KyraxReadMemory(&network.config, 1, 0, 0).Status, 0x19);
    EXPECT_EQ(commands.KyraxReadMemory(&network.config, 1, 0, 0xFFFF).Status, 0x19);
    EXPECT_TRUE(network.transport->sent.empty());
}

TEST(Refusals, ANetworkWithoutTransportGivesNotConnected)
{
    // A default NetworkConfiguration has no transport attached, and both addressed commands report
    // status 0x05 for it.
    NetworkConfiguration config;
    KyraxCommands commands;
    EXPECT_EQ(commands.KyraxRead2(&config, 1).Status, 0x05);
    EXPECT_EQ(commands.KyraxGetInfo(&config, 1).Status, 0x05);
    // KyraxControl returns nothing, so this only checks that a broadcast on such a network returns
    // without crashing.
    commands.KyraxControl(&config, eKyraxControlAction::BufferedStart); // must not crash
}

TEST(Refusals, ATransportThatThrowsGivesTimeoutInsteadOfAnException)
{
    FakeNetwork network;
    // Every ReadReply now logs the request and then throws std::runtime_error.
    network.transport->throwOnRead = true;
    KyraxCommands commands;
    KyraxStatusErrorValue result;
    // The command absorbs the transport's exception and reports 255 in both Status and Error.
    EXPECT_NO_THROW(result = commands.KyraxRead2(&network.config, 1));
    EXPECT_EQ(result.Status, 255);
    EXPECT_EQ(result.Error, 255);
}

} // namespace
