/*
 * Checks two packet helpers on a fresh NetworkConfiguration: the packet numbers NextPacketNum
 * hands out in turn, and the bytes SetupRxPacket_CRC appends to a read buffer for a packet length,
 * a StreamExtraLength and a flag that decides whether that extra length is added.
 */
#include "KyraxStreamPackets.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

TEST(PacketNumbers, CountInBitsThreeToFiveAndWrap)
{
    NetworkConfiguration config;
    std::vector<int> numbers;
    for (int i = 0; i < 10; ++i)
        numbers.push_back(NextPacketNum(&config));
    // Steps of 8 through 56, then back to 0. The first call on a default configuration gives 8.
    EXPECT_EQ(numbers, (std::vector<int>{8, 16, 24, 32, 40, 48, 56, 0, 8, 16}));
}

struct RxCase {
    const char* name;
    short packetLength;
    int extraLength;
    bool addExtra;
    Bytes appended;
};

class ReadSequence : public testing::TestWithParam<RxCase> {};

TEST_P(ReadSequence, ClocksInThePacket)
{
    const RxCase& c = GetParam();
    NetworkConfiguration config;
    config.StreamExtraLength = c.extraLength;
    // The leading 0xAA shows that bytes are appended and the existing contents are kept.
    Bytes buffer{0xAA};
    SetupRxPacket_CRC(&config, buffer, c.packetLength, c.addExtra);
    Bytes expected{0xAA};
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(buffer, expected);
}

// 13 bytes take one 0x88 0x24 … block before the closing 0x87, and 14 take two. 4089 without the
// extra and 4087 with an extra of 2 give identical bytes, since 4087 + 2 = 4089. With the extra
// asked for, 13 + 2 = 15 no longer fits one block.
INSTANTIATE_TEST_SUITE_P(
    Packets, ReadSequence,
    testing::Values(
        RxCase{"FitsOneBlock", 13, 0, false, {0x88, 0x24, 0x13, 0x00, 0x87}},
        RxCase{"OneByteMoreTakesAtLeast20More", 14, 0, false, {0x88, 0x24, 0x13, 0x00, 0x88, 0x24, 0x13, 0x00, 0x87}},
        RxCase{"FullPacketWithoutCrc", 4089, 2, false, {0x88, 0x24, 0x13, 0x00, 0x88, 0x24, 0xEB, 0x0F, 0x87}},
        RxCase{"FullPacketWithCrc", 4087, 2, true, {0x88, 0x24, 0x13, 0x00, 0x88, 0x24, 0xEB, 0x0F, 0x87}},
        RxCase{"ExtraOnlyWhenAsked", 13, 2, true, {0x88, 0x24, 0x13, 0x00, 0x88, 0x24, 0x13, 0x00, 0x87}}),
    [](const testing::TestParamInfo<RxCase>& info) { return info.param.name; });
