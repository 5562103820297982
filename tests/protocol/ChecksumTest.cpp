/*
 * Checks the library's integrity codes: a 16-bit negated sum over a block whose last two bytes
 * hold the stored field, an 8-bit negated sum for reading answers, and a table-driven CRC-16 that
 * takes an initial value and a start offset.
 */
#include "KyraxChecksum.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KyraxLibrary;

TEST(BlockChecksum, IsTheNegatedSumOfAllButTheField)
{
    const unsigned char block[] = {0x61, 0x62, 0x63, 0x00, 0x00};
    // The first three bytes are summed, 0x61+0x62+0x63 = 0x126, and negating in 16 bits gives
    // 0x10000-0x126 = 0xFEDA.
    EXPECT_EQ(CheckSum(block, 5), 0xFEDA);
}

TEST(BlockChecksum, ShortBlocksGiveZero)
{
    const unsigned char block[] = {0x61, 0x62};
    // A block of two bytes or fewer has nothing outside the field, so the sum is 0.
    EXPECT_EQ(CheckSum(block, 2), 0);
    EXPECT_EQ(CheckSum(block, 0), 0);
}

TEST(BlockChecksum, SumWrapsAt16Bits)
{
    unsigned char block[300];
    std::memset(block, 0xFF, sizeof block);
    // 298 * 255 = 75990 = 0x128D6 -> 0x28D6 -> negated 0xD72A
    EXPECT_EQ(CheckSum(block, 300), 0xD72A);
}

TEST(BlockChecksum, StoredFieldIsCheckedLittleEndian)
{
    // The stored field is low byte first, 0xDA then 0xFE, and swapping the two bytes makes the
    // check fail.
    unsigned char block[] = {0x61, 0x62, 0x63, 0xDA, 0xFE};
    EXPECT_TRUE(CheckSumValid(block, 5));
    block[3] = 0xFE;
    block[4] = 0xDA;
    EXPECT_FALSE(CheckSumValid(block, 5));
    EXPECT_FALSE(CheckSumValid(block, 2));
}

TEST(ReadingChecksum, SumsFromIndexTwoToTheByteBeforeTheLast)
{
    // '2', count, r1 lo, r1 hi, r2 lo, r2 hi, checksum
    const unsigned char answer[] = {'2', 5, 0x10, 0x00, 0x20, 0x01, 0x00};
    // Bytes at indexes 2 to 5 sum to 0x31, and negating that in 8 bits gives 0xCF.
    EXPECT_EQ(ReadingCheckSum(answer, sizeof answer), std::uint8_t(-(0x10 + 0x20 + 0x01)));
}

TEST(Crc16, TableIsCrc16Arc)
{
    EXPECT_EQ(crctable[0], 0x0000);
    EXPECT_EQ(crctable[1], 0xC0C1);
    EXPECT_EQ(crctable[255], 0x4040);
}

TEST(Crc16, MatchesTheCrc16ArcCheckValue)
{
    const unsigned char text[] = "123456789";
    // CRC-16 over "123456789" from an initial value of 0 must give 0xBB3D.
    EXPECT_EQ(tabularCRC16(0, text, 9, 0), 0xBB3D);
}

TEST(Crc16, StartsAtTheGivenOffsetAndKeepsTheInitialValueForNoBytes)
{
    const unsigned char text[] = "xx123456789";
    EXPECT_EQ(tabularCRC16(0, text, 9, 2), 0xBB3D);
    EXPECT_EQ(tabularCRC16(0x1234, text, 0, 0), 0x1234);
    EXPECT_NE(tabularCRC16(1, text, 9, 2), 0xBB3D);
}
