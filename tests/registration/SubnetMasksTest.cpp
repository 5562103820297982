/*
 * Checks that a subnet index, its mask text and its host-bit count convert into each other. Index
 * 0 stands for no mask and is also the answer for anything outside the list.
 */
#include <kyraxregistration/SubnetMasks.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

TEST(SubnetMasks, IndexMaskAndHostBitsAgree)
{
    struct Case {
        int index;
        const char* mask;
        int hostBits;
    };
    const Case cases[] = {{1, "255.0.0.0", 24},       {9, "255.255.0.0", 16},       {16, "255.255.254.0", 9},
                          {17, "255.255.255.0", 8},   {18, "255.255.255.128", 7},  {23, "255.255.255.252", 2}};
    for (const Case& c : cases) {
        EXPECT_STREQ(subnetMasks()[static_cast<std::size_t>(c.index)], c.mask);
        EXPECT_EQ(hostBitsForSubnetIndex(c.index), c.hostBits) << c.mask;
        EXPECT_EQ(subnetIndexForHostBits(c.hostBits), c.index) << c.mask;
        EXPECT_EQ(subnetIndexOfMask(c.mask), c.index);
    }
    // Every listed mask has exactly 32 - hostBits leading ones.
    for (int index = 1; index < 24; ++index) {
        const int prefix = index + 7;
        EXPECT_EQ(32 - hostBitsForSubnetIndex(index), prefix);
    }
}

TEST(SubnetMasks, NoMaskAndCountsWithoutAMaskAreIndexZero)
{
    EXPECT_STREQ(subnetMasks()[0], "0.0.0.0");
    EXPECT_EQ(hostBitsForSubnetIndex(0), 0);
    for (int hostBits : {0, 1, 25, 30, 255})
        EXPECT_EQ(subnetIndexForHostBits(hostBits), 0) << hostBits;
    for (int index : {-1, 24, 100})
        EXPECT_EQ(hostBitsForSubnetIndex(index), 0) << index;
    EXPECT_FALSE(subnetIndexOfMask("0.0.0.0"));
    EXPECT_FALSE(subnetIndexOfMask("255.255.255.255"));
    EXPECT_FALSE(subnetIndexOfMask("255.255.255.0 "));
}

} // namespace
