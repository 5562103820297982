// Golden values of the device-side arithmetic.
#include "kyraxsim/Wire.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace kyraxsim;

// The 16-bit sum of every byte but the last two, negated: 0x61 + 0x62 + 0x63 = 0x126 and 0x10000 -
// 0x126 = 0xFEDA. The two trailing zeros are the field and stay out of the sum.
TEST(BlockChecksum, NegatesTheSumOfAllButTheFieldBytes)
{
    const std::uint8_t abc[] = {0x61, 0x62, 0x63, 0x00, 0x00};
    EXPECT_EQ(blockChecksum(abc, sizeof abc), 0xFEDA);

    // A 41-byte configuration write block: the sum over the block with the
    // field stored little-endian comes to 0 modulo 65536.
    std::vector<std::uint8_t> block(41, 0);
    block[0] = 'b';
    block[1] = 3;
    // Bytes 2 to 6 stay zero. From i = 16 on, 0xF0 + i passes 0xFF and wraps on the cast (16 gives
    // 0x00, 38 gives 0x16), so the data mixes large and small bytes.
    for (int i = 7; i < 39; ++i) {
        block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xF0 + i);
    }
    const std::uint16_t field = blockChecksum(block.data(), block.size());
    block[39] = static_cast<std::uint8_t>(field & 0xFF);
    block[40] = static_cast<std::uint8_t>(field >> 8);
    // The 39 data bytes plus the field must wrap to 0, which holds only if the field is the 16-bit
    // negation of their sum.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 39; ++i) {
        sum += block[i];
    }
    EXPECT_EQ((sum + field) & 0xFFFF, 0u);
}

TEST(BlockChecksum, ShortBlocksGiveZero)
{
    // A two-byte block is nothing but the field, so its sum is empty and negates to 0. A length of
    // 0 is expected to give 0 as well.
    const std::uint8_t two[] = {0x10, 0x20};
    EXPECT_EQ(blockChecksum(two, 2), 0);
    EXPECT_EQ(blockChecksum(two, 0), 0);
}

TEST(ReadingChecksum, CoversFromTheThirdByteToTheOneBeforeIt)
{
    // "2", count 5, two readings 0x1234 and 0xFFFE, checksum.
    std::uint8_t answer[] = {'2', 5, 0x34, 0x12, 0xFE, 0xFF, 0x00};
    answer[6] = readingChecksum(answer, sizeof answer);
    EXPECT_EQ(answer[6], 0xBD);  // 0x34 + 0x12 + 0xFE + 0xFF = 0x243, negated in 8 bits
    // With the checksum included, the bytes from index 2 total 0x243 + 0xBD = 0x300, whose low
    // byte is 0.
    unsigned sum = 0;
    for (std::size_t i = 2; i < sizeof answer; ++i) {
        sum += answer[i];
    }
    EXPECT_EQ(sum & 0xFF, 0u);
}

TEST(PingCheckWord, ComplementsTheSignedIdentitySum)
{
    struct Case {
        std::string identity;
        std::uint16_t expected;
    };
    // Each expected value is 0xFFFF minus the identity sum, its one's complement in 16 bits:
    // 0xFFFF - 0x234 = 0xFDCB and 0xFFFF - 0x165 = 0xFE9A.
    const Case cases[] = {
        // 75 + 51 + 68 + 80 + 4 * 48 + 49 + 48 + 49 = 0x234
        {"K3DP000101", 0xFDCB},
        // A byte above 0x7F counts negative: 0xB5 is -75, with nine '0' (9*48=432): 357 = 0x165
        {std::string("\xB5") + "000000000", 0xFE9A},
        // Identities shorter than ten characters are padded with blanks.
        {"A", static_cast<std::uint16_t>(0xFFFF - (65 + 9 * 32))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pingCheckWord(c.identity), c.expected) << c.identity;
    }
}

TEST(InfoText, PutsEachFieldInItsColumns)
{
    InfoFields f;
    f.units = "mm";
    f.countsPerUnit = 8192;
    f.offset = -1.5;
    f.formatCode = 3;
    f.readFormat = 2;
    f.subType = 4;
    f.variant = 2;
    f.extra = 7;
    f.resolutionFactor = 16;
    // Each field has fixed columns in a 32-character text. Numbers and units are left-justified
    // and blank-padded, and extra is zero-padded to two digits (7 gives "07").
    const std::string text = infoTextFor(f);
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.substr(1, 6), "mm    ");
    EXPECT_EQ(text.substr(7, 8), "8192    ");
    EXPECT_EQ(text.substr(15, 6), "-1.5  ");
    EXPECT_EQ(text[21], '3');
    EXPECT_EQ(text[22], '2');
    EXPECT_EQ(text[24], '4');
    EXPECT_EQ(text[25], '2');
    EXPECT_EQ(text.substr(28, 2), "07");
    EXPECT_EQ(text.substr(30, 2), "16");

    f.countsPerUnit = 1638.4;
    f.newFormat = false;
    // A non-integer count keeps its decimal in the eight-character column. With newFormat false
    // the last two columns read "00", although resolutionFactor is still 16.
    const std::string old = infoTextFor(f);
    EXPECT_EQ(old.substr(7, 8), "1638.4  ");
    EXPECT_EQ(old.substr(30, 2), "00");
}

TEST(InfoText, LongNumbersAreShortenedToFitTheirColumns)
{
    InfoFields f;
    f.countsPerUnit = 4818.82352941;
    f.offset = -10.123456;
    // Numbers are rounded to their column width. 4818.82352941 keeps three decimals to fill eight
    // characters, rounding the last one up. -10.123456 keeps two decimals to fill six characters.
    const std::string text = infoTextFor(f);
    EXPECT_EQ(text.substr(7, 8), "4818.824");
    EXPECT_EQ(text.substr(15, 6), "-10.12");
}
