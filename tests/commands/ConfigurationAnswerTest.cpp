// Unpacking the block answers: configuration items, pipes, pass-through,
// memory, the third reading format and buffered readings.
#include "FakeTransport.h"
#include "KyraxCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

using namespace KyraxLibrary;
using namespace KyraxCommandsTest;

namespace {

// A 36-byte configuration or pipe answer: letter, count, 32-byte field, checksum.
Bytes block36(unsigned char letter, const Bytes& data, int count = -1)
{
    // Zero-filled, so the unused part of the 32-byte field is 0. The count defaults to data.size()
    // but can be set apart from it to build answers whose count disagrees with their data.
    // sealBlock runs last, so any byte changed afterwards breaks the checksum.
    Bytes answer(36, 0);
    answer[0] = letter;
    answer[1] = (unsigned char)(count < 0 ? data.size() : std::size_t(count));
    std::copy(data.begin(), data.end(), answer.begin() + 2);
    sealBlock(answer);
    return answer;
}

Bytes passThroughAnswer(const std::string& text, int length = -1)
{
    // A 132-byte answer: 'e', a length byte, then the text from offset 2, sealed the same way. An
    // explicit length lets it claim more text than it holds.
    Bytes answer(132, 0);
    answer[0] = 'e';
    answer[1] = (unsigned char)(length < 0 ? text.size() : std::size_t(length));
    std::copy(text.begin(), text.end(), answer.begin() + 2);
    sealBlock(answer);
    return answer;
}

// ---- Configuration read ----------------------------------------------------------

TEST(ConfigRead, CopiesTheCountedBytes)
{
    FakeNetwork network;
    network.transport->answer(block36('c', {1, 2, 3, 4, 5}));
    // Count 5 limits Data to five bytes rather than the whole 32-byte field.
    const KyraxConfigReadReply r = KyraxCommands().KyraxConfigRead(&network.config, 1, 3, 0);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Count, 5);
    EXPECT_EQ(r.Data, (Bytes{1, 2, 3, 4, 5}));
}

TEST(ConfigRead, WrongChecksumKeepsTheDataWithStatus253)
{
    FakeNetwork network;
    Bytes answer = block36('c', {9, 8, 7});
    // The last byte is part of the checksum. The data is still returned, with Status 253 instead
    // of being discarded.
    answer[35] ^= 0x01;
    network.transport->answer(answer);
    const KyraxConfigReadReply r = KyraxCommands().KyraxConfigRead(&network.config, 1, 3, 0);
    EXPECT_EQ(r.Status, 253);
    EXPECT_EQ(r.Count, 3);
    EXPECT_EQ(r.Data, (Bytes{9, 8, 7}));
}

TEST(ConfigRead, ACountBeyondTheDataFieldSizesNothing)
{
    FakeNetwork network;
    // A count of 200 exceeds the 32-byte field, so the answer is treated as broken: 255 and no
    // data.
    network.transport->answer(block36('c', {1, 2}, 200));
    const KyraxConfigReadReply r = KyraxCommands().KyraxConfigRead(&network.config, 1, 3, 0);
    EXPECT_EQ(r.Status, 255);
    EXPECT_EQ(r.Count, 0);
    EXPECT_TRUE(r.Data.empty());
}

TEST(ConfigRead, AnswersOfTheWrongLengthOrRefusedGiveNoData)
{
    FakeNetwork network;
    // A 35-byte answer, a refusal and silence each give Count 0 and empty Data; only the refusal's
    // status carries its byte, as 0x213F.
    Bytes shortAnswer = block36('c', {1});
    shortAnswer.pop_back();
    network.transport->answer(shortAnswer);
    network.transport->answer({'!', 0x3F});
    network.transport->answer({}, 255);
    KyraxCommands commands;
    for (int expected : {255, 0x213F, 255}) {
        const KyraxConfigReadReply r = commands.KyraxConfigRead(&network.config, 1, 3, 0);
        EXPECT_EQ(r.Status, expected);
        EXPECT_EQ(r.Count, 0);
        EXPECT_TRUE(r.Data.empty());
    }
}

// item is the data field of the answer, call performs one typed read, and status and value are the
// expected results.
struct TypedReadCase {
    std::string name;
    Bytes item;
    std::function<std::pair<int, long long>(KyraxCommands&, NetworkConfiguration*)> call;
    int status;
    long long value;
};

class TypedConfigRead : public testing::TestWithParam<TypedReadCase> {};

// Every typed read must send 'c', the 4 and 11 given in the call, and three zero bytes, whatever
// the type.
TEST_P(TypedConfigRead, ReadsLittleEndianOrZero)
{
    FakeNetwork network;
    network.transport->answer(block36('c', GetParam().item));
    KyraxCommands commands;
    const auto [status, value] = GetParam().call(commands, &network.config);
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(network.transport->sent.at(0).Payload, (Bytes{'c', 4, 11, 0, 0, 0})) << "offset is always 0";
}

// Presets the output to 123 so that a reader which leaves it untouched shows up as 123 rather than
// 0. The value is widened to long long for comparison.
template <typename T, typename F>
std::function<std::pair<int, long long>(KyraxCommands&, NetworkConfiguration*)> typedRead(F f)
{
    return [f](KyraxCommands& k, NetworkConfiguration* c) {
        T value = T(123);
        const int status = f(k, c, value);
        return std::pair<int, long long>(status, (long long)value);
    };
}

// All five readers use the same arguments 4 and 11, matching the payload checked in
// ReadsLittleEndianOrZero.
const auto readByte = typedRead<unsigned char>(
    [](KyraxCommands& k, NetworkConfiguration* c, unsigned char& v) { return k.KyraxConfigRead_Byte(c, 4, 11, v); });
const auto readUInt16 = typedRead<unsigned short>(
    [](KyraxCommands& k, NetworkConfiguration* c, unsigned short& v) { return k.KyraxConfigRead_UInt16(c, 4, 11, v); });
const auto readInt =
    typedRead<int>([](KyraxCommands& k, NetworkConfiguration* c, int& v) { return k.KyraxConfigRead_Int(c, 4, 11, v); });
const auto readUInt = typedRead<unsigned int>(
    [](KyraxCommands& k, NetworkConfiguration* c, unsigned int& v) { return k.KyraxConfigRead_UInt(c, 4, 11, v); });
const auto readInt64 = typedRead<long>(
    [](KyraxCommands& k, NetworkConfiguration* c, long& v) { return k.KyraxConfigRead_Int64(c, 4, 11, v); });

// Items are little-endian, and bytes beyond the type's size are ignored: {0xAB, 0xCD} read as a
// byte gives 0xAB. An item too short for the type gives 0x21D7 and sets the output to 0, not to
// the preset 123.
INSTANTIATE_TEST_SUITE_P(
    Values, TypedConfigRead,
    testing::Values(TypedReadCase{"Byte", {0xAB, 0xCD}, readByte, 0, 0xAB},
                    TypedReadCase{"UInt16", {0xEF, 0xBE}, readUInt16, 0, 0xBEEF},
                    TypedReadCase{"IntNegative", {0xFE, 0xFF, 0xFF, 0xFF}, readInt, 0, -2},
                    TypedReadCase{"UInt", {0xEF, 0xBE, 0xAD, 0xDE}, readUInt, 0, 0xDEADBEEFll},
                    TypedReadCase{"Int64", {8, 7, 6, 5, 4, 3, 2, 1}, readInt64, 0, 0x0102030405060708ll},
                    TypedReadCase{"Int64Negative", Bytes(8, 0xFF), readInt64, 0, -1},
                    // An item shorter than the type is reported, not read as 0 with success.
                    TypedReadCase{"IntFromTwoByteItem", {1, 2}, readInt, 0x21D7, 0},
                    TypedReadCase{"ByteFromEmptyItem", {}, readByte, 0x21D7, 0}),
    [](const testing::TestParamInfo<TypedReadCase>& info) { return info.param.name; });

TEST(TypedConfigRead, WrongChecksumGives253AndValueZero)
{
    FakeNetwork network;
    // Index 34 is within the trailing checksum. The call returns 253, and the preset 77 is
    // overwritten with 0.
    Bytes answer = block36('c', {1, 0, 0, 0});
    answer[34] ^= 0x40;
    network.transport->answer(answer);
    int value = 77;
    EXPECT_EQ(KyraxCommands().KyraxConfigRead_Int(&network.config, 1, 1, value), 253);
    EXPECT_EQ(value, 0);
}

TEST(TypedConfigRead, StringIsTheCountedBytes)
{
    FakeNetwork network;
    // The text is exactly the counted five bytes, so the embedded zero byte and the 'x' after it
    // are kept.
    network.transport->answer(block36('c', {'W', 'H', 'T', 0, 'x'}));
    network.transport->answer({}, 255);
    KyraxCommands commands;
    const KyraxStatusText text = commands.KyraxConfigRead_String(&network.config, 1, 2);
    EXPECT_EQ(text.Status, 0);
    EXPECT_EQ(text.Text, std::string("WHT\0x", 5));
    const KyraxStatusText failed = commands.KyraxConfigRead_String(&network.config, 1, 2);
    EXPECT_EQ(failed.Status, 255);
    EXPECT_TRUE(failed.Text.empty());
}

// ---- Pipes -----------------------------------------------------------------------

TEST(PipeReceive, CopiesTheWholeDataField)
{
    // Count 7 does not shorten the data: all 32 bytes of the field are copied, here 0, 3, 6 and so
    // on.
    FakeNetwork network;
    Bytes data(32);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = (unsigned char)(i * 3);
    network.transport->answer(block36('.', data, 7));
    const KyraxPipeBlock block = KyraxCommands().KyraxPipeReceive32(&network.config, 1);
    EXPECT_EQ(block.Status, 0);
    EXPECT_EQ(block.Count, 7);
    EXPECT_EQ(Bytes(block.Data.begin(), block.Data.end()), data);
}

TEST(PipeReceive, WrongChecksumThrows)
{
    FakeNetwork network;
    // Byte 5 lies in the data field, so the checksum no longer matches. This command throws where
    // ConfigRead returns 253.
    Bytes answer = block36('.', {1, 2, 3});
    answer[5] ^= 0x10;
    network.transport->answer(answer);
    try {
        KyraxCommands().KyraxPipeReceive32(&network.config, 1);
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Checksum incorrect.");
    }
}

TEST(PipeReceive, IncompleteAnswersGiveCommunicationsErrorAndZeroBytes)
{
    FakeNetwork network;
    // A 20-byte answer and silence both give 0x21F9; a refusal gives 0x2100 plus its byte. Data is
    // 32 zero bytes in every case, never empty.
    Bytes cut = block36('.', {1, 2, 3});
    cut.resize(20);
    network.transport->answer(cut);
    network.transport->answer({}, 255);
    network.transport->answer({'!', 0x18});
    KyraxCommands commands;
    for (int expected : {0x21F9, 0x21F9, 0x2118}) {
        const KyraxPipeBlock block = commands.KyraxPipeReceive32(&network.config, 1);
        EXPECT_EQ(block.Status, expected);
        EXPECT_EQ(Bytes(block.Data.begin(), block.Data.end()), Bytes(32, 0));
    }
}

// ---- Pass-through ------------------------------------------------------------------

TEST(PassThroughTx, AnswerDecidesStatusAndValue)
{
    FakeNetwork network;
    // 'd' passes its byte on as Value. '!' becomes 0x2106. Any other letter gives Status 0 and
    // Value 0. A controller status of 9 passes through.
    network.transport->answer({'d', 0x05});
    network.transport->answer({'!', 0x06});
    network.transport->answer({'?', 0x07});
    network.transport->answer({}, 0x09);
    KyraxCommands commands;
    const KyraxStatusValue accepted = commands.KyraxPassThroughTx(&network.config, 1, 2, "X");
    EXPECT_EQ(accepted.Status, 0);
    EXPECT_EQ(accepted.Value, 5);
    const KyraxStatusValue refused = commands.KyraxPassThroughTx(&network.config, 1, 2, "X");
    EXPECT_EQ(refused.Status, 0x2106);
    EXPECT_EQ(refused.Value, 0);
    const KyraxStatusValue other = commands.KyraxPassThroughTx(&network.config, 1, 2, "X");
    EXPECT_EQ(other.Status, 0);
    EXPECT_EQ(other.Value, 0);
    EXPECT_EQ(commands.KyraxPassThroughTx(&network.config, 1, 2, "X").Status, 9);
}

TEST(PassThroughRx, TextIsWhatTheLengthByteCounts)
{
    FakeNetwork network;
    // The length byte decides the text. Length 0 is a success with empty text, and 128 fills the
    // whole field.
    network.transport->answer(passThroughAnswer("OK 12.5\r\n"));
    network.transport->answer(passThroughAnswer(""));
    network.transport->answer(passThroughAnswer(std::string(128, 'z')));
    KyraxCommands commands;
    const KyraxStatusText text = commands.KyraxPassThroughRx(&network.config, 1, 2);
    EXPECT_EQ(text.Status, 0);
    EXPECT_EQ(text.Text, "OK 12.5\r\n");
    const KyraxStatusText nothingYet = commands.KyraxPassThroughRx(&network.config, 1, 2);
    EXPECT_EQ(nothingYet.Status, 0);
    EXPECT_TRUE(nothingYet.Text.empty()) << "a device that has not answered yet gives an empty text";
    EXPECT_EQ(commands.KyraxPassThroughRx(&network.config, 1, 2).Text, std::string(128, 'z'));
}

TEST(PassThroughRx, LengthAbove128ThrowsEvenWithARightChecksum)
{
    FakeNetwork network;
    // The answer is correctly sealed, so only the length of 129 causes the exception.
    network.transport->answer(passThroughAnswer("abc", 129));
    try {
        KyraxCommands().KyraxPassThroughRx(&network.config, 1, 2);
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kyrax passthrough reply too long");
    }
}

TEST(PassThroughRx, DamagedShortOrRefusedAnswersGiveNoText)
{
    // The four answers are a changed text byte (253), 131 bytes (255), a refusal (0x2103) and a
    // wrong letter resealed so that only the letter is at fault (255).
    FakeNetwork network;
    Bytes damaged = passThroughAnswer("OK");
    damaged[3] ^= 0x01;
    network.transport->answer(damaged);
    Bytes cut = passThroughAnswer("OK");
    cut.resize(131);
    network.transport->answer(cut);
    network.transport->answer({'!', 0x03});
    Bytes foreign = passThroughAnswer("OK");
    foreign[0] = 'd';
    sealBlock(foreign);
    network.transport->answer(foreign);
    KyraxCommands commands;
    for (int expected : {253, 255, 0x2103, 255}) {
        const KyraxStatusText text = commands.KyraxPassThroughRx(&network.config, 1, 2);
        EXPECT_EQ(text.Status, expected);
        EXPECT_TRUE(text.Text.empty());
    }
}

// ---- Memory ------------------------------------------------------------------------

TEST(ReadMemory, ListHoldsTheWholeAnswerEchoFirst)
{
    FakeNetwork network;
    network.transport->answer({'M', 0xDE, 0xAD, 0xBE});
    // Three bytes were asked for, and the list holds four because the echo 'M' is kept in front.
    const KyraxMemoryReply memory = KyraxCommands().KyraxReadMemory(&network.config, 1, 0x100, 3);
    EXPECT_EQ(memory.Status, 0);
    EXPECT_EQ(memory.Bytes, (Bytes{'M', 0xDE, 0xAD, 0xBE}));
}

TEST(ReadMemory, ShortOrRefusedAnswersGiveAnEmptyList)
{
    FakeNetwork network;
    // Two data bytes for a three-byte request count as short: 255 and an empty list.
    network.transport->answer({'M', 0xDE, 0xAD});
    network.transport->answer({'!', 0x3F});
    network.transport->answer({}, 255);
    KyraxCommands commands;
    for (int expected : {255, 0x213F, 255}) {
        const KyraxMemoryReply memory = commands.KyraxReadMemory(&network.config, 1, 0x100, 3);
        EXPECT_EQ(memory.Status, expected);
        EXPECT_TRUE(memory.Bytes.empty());
    }
}

// ---- Third reading format ------------------------------------------------------------

struct Read3Record {
    // Each record is eight bytes in the answer: the reading as 32 bits little-endian, then the
    // error byte and three more bytes.
    std::uint32_t raw;
    unsigned char error, b5, b6, b7;
};

std::uint32_t floatBits(float f)
{
    // memcpy reads the float's bits without breaking aliasing rules.
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

Bytes read3Answer(std::uint16_t word, unsigned char byte, const std::vector<Read3Record>& records)
{
    // The header is 'a', 0x00, the word little-endian and the byte. Each record adds 8 bytes and
    // one more byte ends the answer, so one record gives 14 bytes and two give 22. sealReadings
    // runs last; the checksum test then flips the final byte.
    Bytes answer{'a', 0x00, (unsigned char)(word & 0xFF), (unsigned char)(word >> 8), byte};
    for (const Read3Record& r : records) {
        for (int shift = 0; shift < 32; shift += 8)
            answer.push_back((unsigned char)(r.raw >> shift));
        for (const unsigned char b : {r.error, r.b5, r.b6, r.b7})
            answer.push_back(b);
    }
    answer.push_back(0);
    sealReadings(answer);
    return answer;
}

KyraxRead3Reply read3(FakeNetwork& network, eRead3_ControlCode code)
{
    // Everything but the control code is fixed, so each test varies only how readings are read.
    return KyraxCommands().KyraxRead3(&network.config, 1, 0, code, 0x7, eRead3_UOM::Default);
}

TEST(Read3, FourteenBytesCarryOneIntegerReading)
{
    FakeNetwork network;
    // With seven implied places, 12345678 counts give 1.2345678.
    network.transport->answer(read3Answer(0x1234, 0x56, {{12345678u, 0, 1, 2, 3}}));
    const KyraxRead3Reply r = read3(network, eRead3_ControlCode::NormalInt7DPs);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Word, 0x1234);
    EXPECT_EQ(r.Byte, 0x56);
    ASSERT_EQ(r.Readings.size(), 1u);
    EXPECT_EQ(r.Readings[0].Error, 0);
    EXPECT_EQ(r.Readings[0].Counts, 12345678);
    EXPECT_DOUBLE_EQ(r.Readings[0].Value, 1.2345678);
    EXPECT_EQ(r.Readings[0].Byte5, 1);
    EXPECT_EQ(r.Readings[0].Byte6, 2);
    EXPECT_EQ(r.Readings[0].Byte7, 3);
}

TEST(Read3, TwentyTwoBytesCarryTwoReadingsWithTheirOwnErrors)
{
    FakeNetwork network;
    network.transport->answer(
        read3Answer(0, 0, {{std::uint32_t(-5000000), 0, 0, 0, 0}, {0, 0x12, 4, 5, 6}}));
    const KyraxRead3Reply r = read3(network, eRead3_ControlCode::TaggedInt7DPs);
    ASSERT_EQ(r.Readings.size(), 2u);
    EXPECT_EQ(r.Readings[0].Counts, -5000000);
    EXPECT_DOUBLE_EQ(r.Readings[0].Value, -0.5);
    EXPECT_EQ(r.Readings[1].Error, 0x2112);
    EXPECT_EQ(r.Readings[1].Byte7, 6);
}

TEST(Read3, FloatCodesCarryIeeeSingles)
{
    FakeNetwork network;
    // -1.25 gives -12500000 counts. 1e6 would give 1e13 counts, above the int maximum, so Counts
    // is held at 2147483647.
    network.transport->answer(read3Answer(0, 0, {{floatBits(-1.25f), 0, 0, 0, 0}, {floatBits(1e6f), 0, 0, 0, 0}}));
    const KyraxRead3Reply r = read3(network, eRead3_ControlCode::NormalFloat);
    ASSERT_EQ(r.Readings.size(), 2u);
    EXPECT_DOUBLE_EQ(r.Readings[0].Value, -1.25);
    EXPECT_EQ(r.Readings[0].Counts, -12500000);
    // 1e6 with seven implied places does not fit an int: pinned, never undefined.
    EXPECT_DOUBLE_EQ(r.Readings[1].Value, 1e6);
    EXPECT_EQ(r.Readings[1].Counts, 2147483647);
}

TEST(Read3, WrongChecksumMarksEveryReading)
{
    FakeNetwork network;
    // Status stays 0. Every reading instead gets Error 253, zero Counts and Value, and the bytes
    // 65, 0 and 1 in place of the 9s the answer carried.
    Bytes answer = read3Answer(0, 0, {{100, 0, 9, 9, 9}, {200, 0, 9, 9, 9}});
    answer.back() ^= 0x01;
    network.transport->answer(answer);
    const KyraxRead3Reply r = read3(network, eRead3_ControlCode::NormalInt7DPs);
    EXPECT_EQ(r.Status, 0);
    ASSERT_EQ(r.Readings.size(), 2u);
    for (const KyraxRead3Reading& reading : r.Readings) {
        EXPECT_EQ(reading.Error, 253);
        EXPECT_EQ(reading.Counts, 0);
        EXPECT_EQ(reading.Value, 0.0);
        EXPECT_EQ(reading.Byte5, 65);
        EXPECT_EQ(reading.Byte6, 0);
        EXPECT_EQ(reading.Byte7, 1);
    }
}

TEST(Read3, ShortRefusedOrFailedAnswersHaveNoReadings)
{
    FakeNetwork network;
    // Dropping the last byte gives 13 bytes, which fits no whole record. The cut answer, a refusal
    // and silence all give no readings.
    Bytes cut = read3Answer(0, 0, {{100, 0, 0, 0, 0}});
    cut.pop_back();
    network.transport->answer(cut);
    network.transport->answer({'!', 0xD4});
    network.transport->answer({}, 255);
    for (int expected : {255, 0x21D4, 255}) {
        const KyraxRead3Reply r = read3(network, eRead3_ControlCode::NormalInt7DPs);
        EXPECT_EQ(r.Status, expected);
        EXPECT_TRUE(r.Readings.empty());
    }
}

// ---- Buffered readings ---------------------------------------------------------------

TEST(ReadBuffered1, CountAndSignedReadings)
{
    FakeNetwork network;
    // Readings are signed 16-bit little-endian: 0x0010 is 16 and 0xFFFE is -2. Count byte 5 gives
    // two readings, and 3 gives one in the next test.
    Bytes answer{'2', 5, 0x10, 0x00, 0xFE, 0xFF, 0};
    sealReadings(answer);
    network.transport->answer(answer);
    const KyraxReadBuffered1Reply r = KyraxCommands().KyraxReadBuffered1(&network.config, 1);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Error, 0);
    EXPECT_EQ(r.Count, 2);
    EXPECT_EQ(r.Readings, (std::vector<std::int16_t>{16, -2}));
}

TEST(ReadBuffered1, WrongChecksumKeepsTheReadings)
{
    FakeNetwork network;
    Bytes answer{'2', 3, 0x10, 0x00, 0};
    sealReadings(answer);
    // The final byte fails the check, giving 253, but the one reading is still returned.
    answer.back() ^= 0x80;
    network.transport->answer(answer);
    const KyraxReadBuffered1Reply r = KyraxCommands().KyraxReadBuffered1(&network.config, 1);
    EXPECT_EQ(r.Status, 253);
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.Readings, (std::vector<std::int16_t>{16}));
}

TEST(ReadBuffered1, RefusalsInBothForms)
{
    FakeNetwork network;
    network.transport->answer({'!', 0x17});
    // The framed refusal carries one more byte before the number. Both forms give Status 0 with
    // 0x2100 plus the number as Error.
    network.transport->answer({'!', 2, 0x1B, 0xE5});
    KyraxCommands commands;
    const KyraxReadBuffered1Reply plain = commands.KyraxReadBuffered1(&network.config, 1);
    EXPECT_EQ(plain.Status, 0);
    EXPECT_EQ(plain.Error, 0x2117);
    EXPECT_EQ(plain.Count, 0);
    const KyraxReadBuffered1Reply framed = commands.KyraxReadBuffered1(&network.config, 1);
    EXPECT_EQ(framed.Error, 0x211B);
}

TEST(ReadBuffered1, ACountByteThatDisagreesWithTheAnswerReadsNothing)
{
    FakeNetwork network;
    // Count 41 promises far more than the two reading bytes present. That answer, a bare echo, a
    // foreign letter and silence each give 255 with no readings.
    Bytes overclaim{'2', 41, 0x10, 0x00, 0};
    sealReadings(overclaim);
    network.transport->answer(overclaim);
    network.transport->answer({'2'});
    network.transport->answer({'Q', 1, 0});
    network.transport->answer({}, 255);
    KyraxCommands commands;
    for (int expected : {255, 255, 255, 255}) {
        const KyraxReadBuffered1Reply r = commands.KyraxReadBuffered1(&network.config, 1);
        EXPECT_EQ(r.Status, expected);
        EXPECT_EQ(r.Count, 0);
        EXPECT_TRUE(r.Readings.empty());
    }
}

} // namespace
