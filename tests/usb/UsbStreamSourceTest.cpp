// The USB controller's dynamic stream byte for byte on a recording device:
// the start command, the poll string, and what each kind of polled answer
// makes of the stream (kept, skipped, polled again, ended).
#include "RecordingFtdi.h"

#include "NetworkConfiguration.h"
#include "usb/UsbStreamSource.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;
using Kind = StreamFetch::Kind;

namespace {

// The size of every polled answer, padding included.
constexpr std::size_t PacketLength = 4096;

// CRC-16 (reflected polynomial 0xA001) bit by bit, from 1.
std::uint16_t crc16(const unsigned char* bytes, std::size_t count)
{
    std::uint16_t crc = 1;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

// samples: readings per module in the answer. status: the four status bytes. goodCrc false spoils
// the CRC.
struct Answer {
    int samples = 0;
    std::uint32_t status = 0;
    bool goodCrc = true;
};

// A polled answer for `modules` modules: header, readings, then the CRC high
// byte first, padded to 4096 bytes.
Bytes polledAnswer(const Answer& a, int modules)
{
    // Status sits little-endian in bytes 2 to 5 and the sample count little-endian in bytes 12 and
    // 13. Readings take 3 bytes per module per sample from byte 14 on; the rest is zero.
    Bytes packet(PacketLength, 0);
    for (int i = 0; i < 4; ++i)
        packet[2 + i] = (unsigned char)(a.status >> (8 * i));
    packet[12] = (unsigned char)(a.samples & 0xFF);
    packet[13] = (unsigned char)(a.samples >> 8);
    const std::size_t readings = std::size_t(a.samples) * std::size_t(modules) * 3;
    // Readings that would run past 4096 bytes are cut, as for an impossible sample count.
    for (std::size_t i = 0; i < readings && 14 + i < PacketLength; ++i)
        packet[14 + i] = (unsigned char)(i % 251);
    // The CRC goes in only if it fits. With 2 modules, 680 samples give 14 + 4080 = 4094, and the
    // CRC ends exactly at 4096. 681 samples give 4100, so that packet has no CRC.
    if (14 + readings + 2 <= PacketLength) {
        // Xoring with 0x0101 changes both CRC bytes, making it wrong.
        const std::uint16_t crc = crc16(packet.data(), 14 + readings) ^ (a.goodCrc ? 0 : 0x0101);
        packet[14 + readings] = (unsigned char)(crc >> 8);
        packet[15 + readings] = (unsigned char)(crc & 0xFF);
    }
    return packet;
}

// With CRC the poll flags are 0x40 and answers carry 2 extra bytes. That is how the poll code 0x0E
// becomes 0x4E below.
NetworkConfiguration& streamSettings(NetworkConfiguration& config, bool crc)
{
    config.StreamCrc = crc;
    config.StreamPollFlags = crc ? 0x40 : 0;
    config.StreamExtraLength = crc ? 2 : 0;
    return config;
}

// Two modules, every other field default, as polledAnswer(…, 2) expects.
sDynamicMode twoModules()
{
    sDynamicMode mode;
    mode.numberOfModules = 2;
    return mode;
}

TEST(UsbStreamCommands, StartCommandCarriesTheModeInItsBlock)
{
    struct Case {
        sDynamicMode mode;
        Bytes modeBytes; // block bytes 6 to 16
    };
    // The sized mode writes 600 = 0x0258 as 0x58, 0x02, 300 = 0x012C as 0x2C, 0x01, 4 modules as
    // 0x04, and 0x00 for no external master. The external mode writes -1 as four 0xFF, 31 as 0x1F
    // and 0x01 for the external master.
    sDynamicMode sized;
    sized.collectionSize = 600;
    sized.numberOfModules = 4;
    sized.rate = eDynamicRate::Rate2K;
    sized.interval = 300;
    sDynamicMode external;
    external.collectionSize = -1;
    external.numberOfModules = 31;
    external.rate = eDynamicRate::Dynamic2Custom;
    external.externalMaster = true;
    const std::vector<Case> cases = {
        {sized, {0x01, 0x58, 0x02, 0, 0, 0x2C, 0x01, 0, 0, 0x04, 0x00}},
        {external, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x1F, 0x01}},
    };
    for (const Case& c : cases) {
        Bytes expected{0x88, 0x10, 0x13, 0x00, 0x05, 0, 0, 0, 0, 0x01};
        expected.insert(expected.end(), c.modeBytes.begin(), c.modeBytes.end());
        expected.insert(expected.end(), {0, 0, 0, 0x88, 0x24, 0x13, 0x00, 0x87});
        KyraxTest::RecordingFtdi device;
        // The start command reads one 20-byte answer, which is given as zeros here.
        device.input = Bytes(20, 0);
        usb::SendStartDynMasterCMD(device, c.mode);
        EXPECT_EQ(device.writes, std::vector<Bytes>{expected});
        EXPECT_EQ(device.readCounts, std::vector<std::uint32_t>{20});
    }
}

TEST(UsbStreamCommands, PollAsksForAWhole4096ByteAnswer)
{
    struct Case {
        bool crc;
        int number;
    };
    // Without CRC at number 0, and with CRC at 8 and at 0, so a zero number is also checked with
    // CRC.
    for (const Case& c : {Case{false, 0}, Case{true, 8}, Case{true, 0}}) {
        SCOPED_TRACE(c.crc);
        NetworkConfiguration config;
        const Bytes poll = usb::BuildDynamicPoll(&streamSettings(config, c.crc), c.number);
        Bytes block(20, 0);
        // The block holds the poll code, the packet number at byte 4, and from byte 5 the CRC of
        // the first five bytes, high byte first. The CRC is present even without the CRC flag.
        block[0] = c.crc ? 0x4E : 0x0E;
        block[4] = (unsigned char)c.number;
        const std::uint16_t crc = crc16(block.data(), 5);
        block[5] = (unsigned char)(crc >> 8);
        block[6] = (unsigned char)(crc & 0xFF);
        Bytes expected{0x88, 0x10, 0x13, 0x00};
        expected.insert(expected.end(), block.begin(), block.end());
        // 20 bytes clocked in, then 4076 more (0x0FEB + 1).
        expected.insert(expected.end(), {0x87, 0x88, 0x24, 0x13, 0x00, 0x88, 0x24, 0xEB, 0x0F, 0x87});
        // 20 + 4076 bytes together are one whole 4096-byte answer.
        EXPECT_EQ(poll, expected);
    }
}

// One poll after the start, and what its answer makes of the stream.
TEST(UsbStreamSource, EachKindOfAnswerTellsTheSessionWhatToDo)
{
    struct Case {
        const char* name;
        bool crc;
        Answer answer;
        Kind kind;
        int status;
        std::size_t packetSize; // handed over
    };
    // The handed-over size is 14 header bytes + samples × 2 modules × 3 bytes; for example 3
    // samples give 32, and 680 give 4094. Zero samples without a status are skipped; with a status
    // they end the stream.
    const std::vector<Case> cases = {
        {"readings", true, {3, 0, true}, Kind::Packet, 0, 14 + 3 * 2 * 3},
        {"readings and the final status", true, {3, 242, true}, Kind::Packet, 242, 14 + 3 * 2 * 3},
        {"readings without CRC", false, {3, 0, false}, Kind::Packet, 0, 14 + 3 * 2 * 3},
        {"no readings: skipped, the stream goes on", true, {0, 0, true}, Kind::Pending, 0, 0},
        {"no readings and a final status", true, {0, 242, true}, Kind::Ended, 242, 0},
        {"the most samples that fit", false, {680, 0, false}, Kind::Packet, 0, 14 + 680 * 2 * 3},
        {"one sample too many ends the stream without CRC", false, {681, 0, false}, Kind::Ended, 243, 0},
        {"one sample too many is polled again with CRC", true, {681, 0, true}, Kind::Pending, 0, 0},
        {"a wrong CRC is polled again", true, {3, 0, false}, Kind::Pending, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkConfiguration config;
        KyraxTest::RecordingFtdi device;
        // The start command's 20-byte answer comes first, then one polled answer.
        device.input = Bytes(20, 0);
        const Bytes answer = polledAnswer(c.answer, 2);
        device.input.insert(device.input.end(), answer.begin(), answer.end());
        usb::UsbStreamSource source(device, &streamSettings(config, c.crc), usb::UsbWaits::None());
        source.SendStart(twoModules());
        const StreamFetch fetch = source.NextPacket(std::chrono::steady_clock::now() + std::chrono::seconds(5));
        EXPECT_EQ(fetch.kind, c.kind);
        EXPECT_EQ(fetch.status, c.status);
        EXPECT_EQ(fetch.packet.size(), c.packetSize);
        if (c.kind == Kind::Packet) {
            // The packet handed over is the start of the answer, without the CRC and the padding.
            EXPECT_TRUE(std::equal(fetch.packet.begin(), fetch.packet.end(), answer.begin()));
        }
    }
}

TEST(UsbStreamSource, TwoRepollsPerCollectionThen243AndTheNumbersMoveOnOnlyAfterAPacket)
{
    NetworkConfiguration config;
    streamSettings(config, true);
    // The first poll takes 56, the one after a kept packet takes 0, and so on.
    config.PacketCounter = 6; // the next numbers are 56, 0, 8
    KyraxTest::RecordingFtdi device;
    device.input = Bytes(20, 0);
    // Damaged, good, damaged with no readings, damaged. The first and third damaged answers use
    // the collection's two re-polls, so the fourth ends it.
    const std::vector<Answer> answers = {{3, 0, false}, {3, 0, true}, {0, 0, false}, {2, 0, false}};
    for (const Answer& a : answers) {
        const Bytes bytes = polledAnswer(a, 2);
        device.input.insert(device.input.end(), bytes.begin(), bytes.end());
    }
    usb::UsbStreamSource source(device, &config, usb::UsbWaits::None());
    source.SendStart(twoModules());
    std::vector<Kind> kinds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (std::size_t i = 0; i < answers.size(); ++i)
        kinds.push_back(source.NextPacket(deadline).kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Pending, Kind::Packet, Kind::Pending, Kind::Ended}));

    std::vector<int> numbers;
    // writes[0] is the start command. In each poll the number is at byte 8: 4 bytes before the
    // block, plus its offset of 4 in the block.
    for (std::size_t i = 1; i < device.writes.size(); ++i)
        numbers.push_back(device.writes[i][8]);
    // Polled again with the same number; a new number after the packet was
    // kept; the third damaged answer is given up, and its number is spent.
    EXPECT_EQ(numbers, (std::vector<int>{56, 56, 0, 0}));
    EXPECT_EQ(config.PacketCounter, 1u) << "8 is next";
}

TEST(UsbStreamSource, AShortAnswerIsALostConnection)
{
    NetworkConfiguration config;
    KyraxTest::RecordingFtdi device;
    device.input = Bytes(20, 0);
    const Bytes answer = polledAnswer({3, 0, true}, 2);
    // One byte short of the 4096 that were asked for.
    device.input.insert(device.input.end(), answer.begin(), answer.end() - 1);
    usb::UsbStreamSource source(device, &streamSettings(config, true), usb::UsbWaits::None());
    source.SendStart(twoModules());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    EXPECT_EQ(source.NextPacket(deadline).kind, Kind::ConnectionLost);
    const std::size_t writes = device.writes.size();
    EXPECT_EQ(source.NextPacket(deadline).kind, Kind::ConnectionLost);
    // The write count stays the same, so after a lost connection NextPacket writes no poll.
    EXPECT_EQ(device.writes.size(), writes) << "a lost bridge is not polled again";
}

} // namespace
