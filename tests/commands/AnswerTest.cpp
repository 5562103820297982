// Unpacking answers to the addressing, identity, reading, setting and
// difference commands, including refusals and answers cut short.
#include "FakeTransport.h"
#include "KyraxCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace KyraxLibrary;
using namespace KyraxCommandsTest;

namespace {

// head is taken by value and the text's bytes are appended after it, so {'N'} plus ten characters
// gives an eleven-byte answer.
Bytes withText(Bytes head, const std::string& text)
{
    head.insert(head.end(), text.begin(), text.end());
    return head;
}

// ---- Commands whose module checks the command and may refuse it ---------------

struct SelfCheckedCase {
    // Used as the test name by the instantiation's name lambda, so each must be unique and valid
    // in a test name.
    std::string name;
    std::function<KyraxStatusErrorValue(KyraxCommands&, NetworkConfiguration*)> call;
    // The bytes the fake transport returns, starting with the module's echo letter or '!' for a
    // refusal.
    Bytes answer;
    // The status the transport reports with the answer. A nonzero value is expected to reach
    // Status unchanged.
    std::uint32_t controllerStatus;
    int status;
    int error;
    int value;
};

// Parameterised over SelfCheckedCase so that every command shares one check of Status, Error and
// Value.
class SelfCheckedAnswer : public testing::TestWithParam<SelfCheckedCase> {};

// Each case gets a fresh network with exactly one queued answer, so calls cannot see each other's
// answers.
TEST_P(SelfCheckedAnswer, GivesStatusErrorAndValue)
{
    const SelfCheckedCase& c = GetParam();
    FakeNetwork network;
    network.transport->answer(c.answer, c.controllerStatus);
    KyraxCommands commands;
    const KyraxStatusErrorValue result = c.call(commands, &network.config);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Error, c.error);
    EXPECT_EQ(result.Value, c.value);
}

// Each lambda gives one command a uniform signature. Preset also passes the value 5.
const auto read1 = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxRead1(c, 1); };
const auto read2 = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxRead2(c, 1); };
const auto preset = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxPreset(c, 1, 5); };
const auto difference = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxDifference(c, 1); };
const auto refMark = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxRefMark(c, 1); };

// Values are little-endian: {'1', 0x34, 0x12} gives 0x1234. A refusal '!' with byte n gives Status
// 0 and Error 0x2100 plus n, so 0x07 gives 0x2107. A wrong first letter gives Error 255. A
// controller status or a short answer sets Status too. RefMark alone reports Error 0 for a foreign
// byte or a failed exchange.
INSTANTIATE_TEST_SUITE_P(
    Commands, SelfCheckedAnswer,
    testing::Values(
        SelfCheckedCase{"Read1Value", read1, {'1', 0x34, 0x12}, 0, 0, 0, 0x1234},
        SelfCheckedCase{"Read1IsUnsigned", read1, {'1', 0xFF, 0xFF}, 0, 0, 0, 0xFFFF},
        SelfCheckedCase{"Read1Refused", read1, {'!', 0x07}, 0, 0, 0x2107, 0},
        SelfCheckedCase{"Read1ForeignFirstByte", read1, {'Z', 0x34, 0x12}, 0, 0, 255, 0},
        SelfCheckedCase{"Read1ControllerStatus", read1, {}, 9, 9, 255, 0},
        SelfCheckedCase{"Read1Silent", read1, {}, 255, 255, 255, 0},
        SelfCheckedCase{"Read1CutShort", read1, {'1', 0x34}, 0, 255, 255, 0},
        SelfCheckedCase{"Read1RefusalWithoutNumber", read1, {'!'}, 0, 255, 255, 0},
        SelfCheckedCase{"Read2Signed32", read2, {'L', 0xFE, 0xFF, 0xFF, 0xFF}, 0, 0, 0, -2},
        SelfCheckedCase{"Read2Refused", read2, {'!', 0x12}, 0, 0, 0x2112, 0},
        SelfCheckedCase{"Read2CutShort", read2, {'L', 1, 2, 3}, 0, 255, 255, 0},
        SelfCheckedCase{"PresetAcknowledged", preset, {'P', 0x01}, 0, 0, 0, 1},
        SelfCheckedCase{"PresetRefused", preset, {'!', 0x75}, 0, 0, 0x2175, 0},
        SelfCheckedCase{"DifferenceValue", difference, {'F', 0x03}, 0, 0, 0, 3},
        SelfCheckedCase{"DifferenceForeign", difference, {'x', 0x03}, 0, 0, 255, 0},
        SelfCheckedCase{"RefMarkFound", refMark, {'K', 0x01}, 0, 0, 0, 1},
        SelfCheckedCase{"RefMarkRefused", refMark, {'!', 0x43}, 0, 0, 0x2143, 0},
        SelfCheckedCase{"RefMarkForeignByteIsNoError", refMark, {'Q', 0x01}, 0, 0, 0, 0},
        SelfCheckedCase{"RefMarkFailedExchangeIsNoError", refMark, {}, 255, 255, 0, 0}),
    [](const testing::TestParamInfo<SelfCheckedCase>& info) { return info.param.name; });

// The record is 13 bytes: letter, two 16-bit fields, a 40-bit sum and a 24-bit count, each
// little-endian.
TEST(DifferenceReads, FirstDifferenceRecordLayout)
{
    FakeNetwork network;
    // min 0x8000, max 0x1234, sum 0x05_0403_0201 (40 bits), count 0x030201 (24 bits)
    network.transport->answer({'D', 0x00, 0x80, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x05, 0x01, 0x02, 0x03});
    const KyraxDifference1Reply r = KyraxCommands().KyraxReadDiff1(&network.config, 1);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Error, 0);
    EXPECT_EQ(r.Minimum, 0x8000);
    EXPECT_EQ(r.Maximum, 0x1234);
    EXPECT_EQ(r.Sum, 0x0504030201ull);
    EXPECT_EQ(r.Count, 0x030201u);
}

// Queued answers are consumed in order by successive calls on the same network. A refusal leaves
// Status 0, while the seven-byte 'D' answer, too short for the record, gives 255 for both.
TEST(DifferenceReads, FirstDifferenceRefusedOrShortKeepsValuesAtZero)
{
    FakeNetwork network;
    network.transport->answer({'!', 0x21});
    network.transport->answer({'D', 1, 2, 3, 4, 5, 6});
    KyraxCommands commands;
    const KyraxDifference1Reply refused = commands.KyraxReadDiff1(&network.config, 1);
    EXPECT_EQ(refused.Status, 0);
    EXPECT_EQ(refused.Error, 0x2121);
    EXPECT_EQ(refused.Sum, 0u);
    const KyraxDifference1Reply cut = commands.KyraxReadDiff1(&network.config, 1);
    EXPECT_EQ(cut.Status, 255);
    EXPECT_EQ(cut.Error, 255);
    EXPECT_EQ(cut.Minimum, 0);
    EXPECT_EQ(cut.Count, 0u);
}

// Both fields are signed 32-bit little-endian: 0xFFFFFFF6 is -10 and 0x00002710 is 10000.
TEST(DifferenceReads, SecondDifferenceRecordHoldsSignedMinimumAndMaximum)
{
    FakeNetwork network;
    network.transport->answer({'X', 0xF6, 0xFF, 0xFF, 0xFF, 0x10, 0x27, 0x00, 0x00});
    const KyraxDifference2Reply r = KyraxCommands().KyraxReadDiff2(&network.config, 1);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Error, 0);
    EXPECT_EQ(r.Minimum, -10);
    EXPECT_EQ(r.Maximum, 10000);
}

// ---- Commands whose answer the transport checks by its echo ---------------------

struct EchoedCase {
    // These commands carry no separate Error: a refusal shows up as Status 0x2100 plus the refused
    // byte.
    std::string name;
    std::function<KyraxStatusValue(KyraxCommands&, NetworkConfiguration*)> call;
    Bytes answer;
    std::uint32_t controllerStatus;
    int status;
    int value;
};

class EchoedAnswer : public testing::TestWithParam<EchoedCase> {};

// The same one-answer-per-case pattern as SelfCheckedAnswer, checking only Status and Value.
TEST_P(EchoedAnswer, GivesStatusAndValue)
{
    const EchoedCase& c = GetParam();
    FakeNetwork network;
    network.transport->answer(c.answer, c.controllerStatus);
    KyraxCommands commands;
    const KyraxStatusValue result = c.call(commands, &network.config);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Value, c.value);
}

// The ten-character text is the identity passed to SetAddr; the last argument, as with the other
// lambdas, is 1.
const auto setAddr = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxSetAddr(c, "0123456789", 1); };
const auto setMode = [](KyraxCommands& k, NetworkConfiguration* c) {
    return k.KyraxSetMode(c, 1, eSetModeMode::ProbeAveraging, 4);
};
const auto direction = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxDirection(c, 1); };
const auto clr = [](KyraxCommands& k, NetworkConfiguration* c) { return k.KyraxClr(c, 1); };
const auto pipeSend = [](KyraxCommands& k, NetworkConfiguration* c) {
    const unsigned char data[] = {1};
    return k.KyraxPipeSend32(c, 1, data, 1);
};
const auto configWrite = [](KyraxCommands& k, NetworkConfiguration* c) {
    const unsigned char data[] = {1};
    return k.KyraxConfigWrite(c, 1, 1, 0, data, 1);
};

// Value is the byte after the echo, and an echo alone leaves it 0. An empty answer with controller
// status 0 still gives Status 255, and a foreign first letter also gives 255.
INSTANTIATE_TEST_SUITE_P(
    Commands, EchoedAnswer,
    testing::Values(
        EchoedCase{"SetAddrValue", setAddr, {'S', 0x01}, 0, 0, 1},
        EchoedCase{"SetAddrEmptyAnswer", setAddr, {}, 0, 255, 0},
        EchoedCase{"SetAddrSilent", setAddr, {}, 255, 255, 0},
        // The USB transport checks no echo: a refusal reaches the command.
        EchoedCase{"SetAddrRefusalNotTakenForSuccess", setAddr, {'!', 0x05}, 0, 0x2105, 0},
        EchoedCase{"SetModeValue", setMode, {'V', 0x2A}, 0, 0, 0x2A},
        EchoedCase{"SetModeEchoOnly", setMode, {'V'}, 0, 0, 0},
        EchoedCase{"SetModeRefused", setMode, {'!', 0x60}, 0, 0x2160, 0},
        EchoedCase{"SetModeForeignAnswer", setMode, {'Q', 0x2A}, 0, 255, 0},
        EchoedCase{"SetModeControllerStatus", setMode, {}, 9, 9, 0},
        EchoedCase{"DirectionValue", direction, {'U', 0x01}, 0, 0, 1},
        EchoedCase{"ClrValue", clr, {'C', 0x00}, 0, 0, 0},
        EchoedCase{"ClrSilent", clr, {}, 255, 255, 0},
        EchoedCase{"PipeSendValue", pipeSend, {'-', 0x20}, 0, 0, 0x20},
        EchoedCase{"ConfigWriteValue", configWrite, {'b', 0x01}, 0, 0, 1},
        EchoedCase{"ConfigWriteRefused", configWrite, {'!', 0xD7}, 0, 0x21D7, 0}),
    [](const testing::TestParamInfo<EchoedCase>& info) { return info.param.name; });

// The answer is letter, error byte, then a little-endian status word. A nonzero error byte 0x77
// becomes Error 0x2177 while Value is still read as 1. A three-byte answer, missing the word's
// high byte, gives Status 255 and Value 0.
TEST(GetStatus, ModuleErrorNumberAndStatusWord)
{
    FakeNetwork network;
    network.transport->answer({'G', 0x00, 0x34, 0x12});
    network.transport->answer({'G', 0x77, 0x01, 0x00});
    network.transport->answer({'G', 0x00, 0x34});
    KyraxCommands commands;
    const KyraxStatusErrorValue healthy = commands.KyraxGetStatus(&network.config, 1);
    EXPECT_EQ(healthy.Status, 0);
    EXPECT_EQ(healthy.Error, 0);
    EXPECT_EQ(healthy.Value, 0x1234);
    const KyraxStatusErrorValue faulty = commands.KyraxGetStatus(&network.config, 1);
    EXPECT_EQ(faulty.Status, 0);
    EXPECT_EQ(faulty.Error, 0x2177);
    EXPECT_EQ(faulty.Value, 1);
    const KyraxStatusErrorValue cut = commands.KyraxGetStatus(&network.config, 1);
    EXPECT_EQ(cut.Status, 255);
    EXPECT_EQ(cut.Value, 0);
}

// ---- Identity texts ----------------------------------------------------------

TEST(IdentityTexts, NotifyAndProbeIdentityCarryTenCharacters)
{
    // Notify answers 'N' and GetProbeID answers 'i', each followed by exactly ten identity
    // characters.
    FakeNetwork network;
    network.transport->answer(withText({'N'}, "DP00012345"));
    network.transport->answer(withText({'i'}, "PRB-000042"));
    KyraxCommands commands;
    const KyraxIdentityText notified = commands.KyraxNotify(&network.config);
    EXPECT_EQ(notified.Status, 0);
    EXPECT_EQ(notified.Identity(), "DP00012345");
    const KyraxIdentityText probe = commands.KyraxGetProbeID(&network.config, 2);
    EXPECT_EQ(probe.Status, 0);
    EXPECT_EQ(probe.Identity(), "PRB-000042");
}

TEST(IdentityTexts, AnIdentityCutShortIsNoIdentity)
{
    // A six-character and a nine-character identity both count as failures, the same as silence.
    // Identity then reads as ten spaces.
    FakeNetwork network;
    network.transport->answer(withText({'N'}, "DP0001"));
    network.transport->answer(withText({'i'}, "PRB-00004"));
    network.transport->answer({}, 255);
    KyraxCommands commands;
    const KyraxIdentityText notified = commands.KyraxNotify(&network.config);
    EXPECT_EQ(notified.Status, 255);
    EXPECT_EQ(notified.Identity(), std::string(10, ' '));
    EXPECT_EQ(commands.KyraxGetProbeID(&network.config, 2).Status, 255);
    EXPECT_EQ(commands.KyraxNotify(&network.config).Status, 255);
}

TEST(IdentityTexts, IdentifyRecordLayout)
{
    // Layout is 'I', ten identity characters, a twelve-character device type, a five-character
    // version and a little-endian stroke, 30 bytes in all. 0x10, 0x27 gives 10000.
    FakeNetwork network;
    Bytes answer = withText({'I'}, "AB12345678");
    answer = withText(answer, "DP-940572-1 ");
    answer = withText(answer, "V2.07");
    answer.push_back(0x10);
    answer.push_back(0x27);
    ASSERT_EQ(answer.size(), 30u);
    network.transport->answer(answer);
    const KyraxModuleIdentity identity = KyraxCommands().KyraxIdentify(&network.config, 1);
    EXPECT_EQ(identity.Status, 0);
    EXPECT_EQ(identity.Identity(), "AB12345678");
    EXPECT_EQ(identity.DeviceType(), "DP-940572-1 ");
    EXPECT_EQ(identity.Version(), "V2.07");
    EXPECT_EQ(identity.Stroke, 10000u);
}

TEST(IdentityTexts, IdentifyFieldsBeyondTheAnswerKeepTheirPresets)
{
    // Once the ten identity characters are present the call succeeds. The later fields are padded
    // with spaces, or left at 0 for Stroke. Fewer than ten identity characters gives 255.
    FakeNetwork network;
    network.transport->answer(withText(withText({'I'}, "AB12345678"), "DP-9"));
    network.transport->answer(withText({'I'}, "AB1234"));
    KyraxCommands commands;
    const KyraxModuleIdentity partial = commands.KyraxIdentify(&network.config, 1);
    EXPECT_EQ(partial.Status, 0);
    EXPECT_EQ(partial.Identity(), "AB12345678");
    EXPECT_EQ(partial.DeviceType(), "DP-9        ");
    EXPECT_EQ(partial.Version(), "     ");
    EXPECT_EQ(partial.Stroke, 0u);
    const KyraxModuleIdentity cut = commands.KyraxIdentify(&network.config, 1);
    EXPECT_EQ(cut.Status, 255);
    EXPECT_EQ(cut.Identity(), std::string(10, ' '));
}

TEST(ModuleInformation, GetInfoRecordLayout)
{
    // The 41 bytes are: 'B', a little-endian 32-bit type code, a 16-bit firmware version (0x0096
    // is 150), a 16-bit stroke, then a 32-character text. 'K','D','P','3' read little-endian give
    // 0x3350444B, and TypeText turns that back into "KDP3".
    FakeNetwork network;
    Bytes answer{'B', 'K', 'D', 'P', '3', 0x96, 0x00, 0x34, 0x12};
    answer = withText(answer, "mm    00001000  ");
    answer = withText(answer, "0.0000321 1  16 ");
    ASSERT_EQ(answer.size(), 41u);
    network.transport->answer(answer);
    const KyraxModuleInfo info = KyraxCommands().KyraxGetInfo(&network.config, 1);
    EXPECT_EQ(info.Status, 0);
    EXPECT_EQ(info.TypeCode, 0x3350444Bu);
    EXPECT_EQ(info.TypeText(), "KDP3");
    EXPECT_EQ(info.FirmwareVersion, 150u);
    EXPECT_EQ(info.Stroke, 0x1234u);
    EXPECT_EQ(info.InfoText(), "mm    00001000  0.0000321 1  16 ");
}

TEST(ModuleInformation, SilentModuleGivesBlankRecord)
{
    FakeNetwork network;
    // With no answer queued the exchange fails. The record reports 255, zero numbers and 32 spaces
    // of text.
    const KyraxModuleInfo info = KyraxCommands().KyraxGetInfo(&network.config, 1);
    EXPECT_EQ(info.Status, 255);
    EXPECT_EQ(info.TypeCode, 0u);
    EXPECT_EQ(info.FirmwareVersion, 0u);
    EXPECT_EQ(info.Stroke, 0u);
    EXPECT_EQ(info.InfoText(), std::string(32, ' '));
}

TEST(ModuleInformation, AnswerWithoutTheWholeTypeCodeIsNoInformation)
{
    FakeNetwork network;
    // Three bytes after the letter cannot hold the four-byte type code, so the whole answer is
    // rejected.
    network.transport->answer({'B', 'K', 'D'});
    const KyraxModuleInfo info = KyraxCommands().KyraxGetInfo(&network.config, 1);
    EXPECT_EQ(info.Status, 255);
    EXPECT_EQ(info.TypeCode, 0u);
}

TEST(ModuleInformation, TypeTextStopsAtZeroByte)
{
    KyraxModuleInfo info;
    // The two high bytes of the code are zero, and TypeText stops at the first of them, giving
    // "ET".
    info.TypeCode = 'E' | ('T' << 8);
    EXPECT_EQ(info.TypeText(), "ET");
}

// ---- Ping ----------------------------------------------------------------------

Bytes pingAnswer(const std::string& identity, std::uint16_t word)
{
    // The identity follows ':', and the check word is sent high byte first, unlike the
    // little-endian fields elsewhere.
    Bytes answer = withText({':'}, identity);
    answer.push_back((unsigned char)(word >> 8));
    answer.push_back((unsigned char)(word & 0xFF));
    return answer;
}

// Each character is summed as a signed 8-bit value with 16-bit wraparound, and the sum is
// subtracted from 0xFFFF. For example, "AB" sums to 131, giving 0xFF7C; a byte 0xC3 adds -61.
std::uint16_t complementOf(const std::string& identity)
{
    std::uint16_t sum = 0;
    for (const char c : identity)
        sum = std::uint16_t(sum + std::int8_t(c));
    return std::uint16_t(0xFFFF - sum);
}

TEST(Ping, IdentityAndCheckWordHighByteFirst)
{
    FakeNetwork network;
    // The literal is split so that the hex escape cannot swallow the digits that follow it.
    const std::string identity = "PB\xC3\xA9" "000017"; // bytes above 0x7F count as negative
    network.transport->answer(pingAnswer(identity, complementOf(identity)));
    const KyraxPingReply reply = KyraxCommands().Ping(&network.config, 3);
    EXPECT_EQ(reply.Status, 0);
    EXPECT_EQ(reply.Identity(), identity);
    EXPECT_EQ(reply.CheckWord, complementOf(identity));
    EXPECT_TRUE(reply.CheckPasses());
}

TEST(Ping, CheckFailsForADamagedIdentity)
{
    FakeNetwork network;
    // The check word belongs to a different identity. The exchange still succeeds, but CheckPasses
    // is false.
    network.transport->answer(pingAnswer("PB00000018", complementOf("PB00000017")));
    const KyraxPingReply reply = KyraxCommands().Ping(&network.config, 3);
    EXPECT_EQ(reply.Status, 0);
    EXPECT_FALSE(reply.CheckPasses());
}

TEST(Ping, ControllerStatusStillBringsTheFieldsButTimeoutAndShortAnswersDoNot)
{
    // With controller status 9 the identity and word are still filled in. Silence gives 255.
    FakeNetwork network;
    network.transport->answer(pingAnswer("PB00000017", 0x1234), 9);
    network.transport->answer({}, 255);
    network.transport->answer(withText({':'}, "PB00000017"));
    KyraxCommands commands;
    const KyraxPingReply withStatus = commands.Ping(&network.config, 0);
    EXPECT_EQ(withStatus.Status, 9);
    EXPECT_EQ(withStatus.Identity(), "PB00000017");
    EXPECT_EQ(withStatus.CheckWord, 0x1234);
    EXPECT_EQ(commands.Ping(&network.config, 0).Status, 255);
    // A short answer is an answer (the ping tries the slot again), not a
    // silence.
    const KyraxPingReply cut = commands.Ping(&network.config, 0);
    EXPECT_EQ(cut.Status, 0);
    EXPECT_EQ(cut.Identity(), std::string(10, ' '));
    EXPECT_EQ(cut.CheckWord, 0);
    EXPECT_FALSE(cut.CheckPasses());
}

// ---- Readburst -------------------------------------------------------------------

TEST(Readburst, FourBytesPerModuleWithoutTheEcho)
{
    // The echo letter is dropped; two modules give four bytes each, Length 8.
    FakeNetwork network;
    network.transport->answer({'T', 0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0x7F, 0x12});
    const KyraxBurstReply burst = KyraxCommands().Readburst(&network.config, 2);
    EXPECT_EQ(burst.Status, 0);
    EXPECT_EQ(burst.Length, 8);
    EXPECT_EQ(burst.Data, (Bytes{0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0x7F, 0x12}));
}

TEST(Readburst, SixtyThreeModulesComeBackThroughTheLongHeader)
{
    // 63 modules give 252 data bytes after the echo. The first read must use the long header, and
    // module 62's first byte, at offset 248, must hold 62.
    FakeNetwork network;
    Bytes answer{'T'};
    for (int module = 0; module < 63; ++module) {
        answer.push_back((unsigned char)module);
        answer.insert(answer.end(), {0, 0, 0});
    }
    network.transport->answer(answer);
    const KyraxBurstReply burst = KyraxCommands().Readburst(&network.config, 63);
    EXPECT_TRUE(network.transport->reads.at(0).LongHeader);
    EXPECT_EQ(burst.Status, 0);
    ASSERT_EQ(burst.Length, 252);
    EXPECT_EQ(burst.Data[62 * 4], 62);
}

TEST(Readburst, FailedOrShortAnswersGiveNoBuffer)
{
    // Silence, a six-byte answer that is short of eight, and a refusal all leave Length 0 and no
    // data. Only the refusal gives a 0x21-prefixed status.
    FakeNetwork network;
    network.transport->answer({}, 255);
    network.transport->answer({'T', 1, 2, 3, 4, 5});
    network.transport->answer({'!', 0x05});
    KyraxCommands commands;
    for (int expected : {255, 255, 0x2105}) {
        const KyraxBurstReply burst = commands.Readburst(&network.config, 2);
        EXPECT_EQ(burst.Status, expected);
        EXPECT_EQ(burst.Length, 0);
        EXPECT_TRUE(burst.Data.empty());
    }
}

// ---- Broadcasts ------------------------------------------------------------------

TEST(Broadcasts, ReadNothingEvenWhenAnAnswerIsWaiting)
{
    // The queued answer shows that the four broadcasts only send: nothing is read, and the answer
    // is still waiting afterwards.
    FakeNetwork network;
    network.transport->answer({'W', 0});
    KyraxCommands commands;
    commands.KyraxControl(&network.config, eKyraxControlAction::SpeedChange);
    commands.KyraxStartDiff(&network.config);
    commands.KyraxStopDiff(&network.config);
    commands.KyraxClearTCon(&network.config);
    EXPECT_EQ(network.transport->sent.size(), 4u);
    EXPECT_TRUE(network.transport->reads.empty());
    EXPECT_EQ(network.transport->answers.size(), 1u);
}

} // namespace
