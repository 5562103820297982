/*
 * Tests how Bluetooth address text becomes six bytes and how the RFCOMM connect call handles bad
 * text. Groups are stored last group first. Text with the wrong length makes the connect call
 * print a message and return -1, while a malformed group makes it throw std::invalid_argument to
 * the caller.
 */
#include "wireless/BluetoothAddress.h"
#include "wireless/RfcommConnect.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace KyraxLibrary;
using Address = std::array<std::uint8_t, 6>;

TEST(BluetoothAddress, GroupsAreStoredLeastSignificantFirst)
{
    EXPECT_EQ(detail::ParseBluetoothAddress("00:11:22:33:44:55"), (Address{0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(detail::ParseBluetoothAddress("AB:cd:EF:01:9a:Ff"), (Address{0xFF, 0x9A, 0x01, 0xEF, 0xCD, 0xAB}));
}

TEST(BluetoothAddress, AnySingleSeparatorIsAccepted)
{
    EXPECT_EQ(detail::ParseBluetoothAddress("00-11-22-33-44-55"), (Address{0x55, 0x44, 0x33, 0x22, 0x11, 0x00}));
}

TEST(BluetoothAddress, GroupsThatAreNotTwoHexDigitsThrow)
{
    // Each text is 17 characters long but breaks one group: a non-hex digit, a trailing space, a
    // sign, or a split of one and three digits.
    for (const char* text : {"0G:11:22:33:44:55", "00:11:22:33:44:5 ", "-1:11:22:33:44:55", "1:011:22:33:44:55",
                             "00:11:22:33:44:+5"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(detail::ParseBluetoothAddress(text), std::invalid_argument);
    }
}

TEST(BluetoothAddress, SixteenCharactersAreRefusedBeforeAnySocket)
{
    testing::internal::CaptureStderr();
    // Sixteen characters is one short of six two-digit groups plus five separators; the null first
    // argument shows the call returns before it uses it.
    EXPECT_EQ(detail::ConnectRfcomm(nullptr, "00:11:22:33:44:5", 5, std::chrono::milliseconds(10)), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Incorrect address format.\n");
}

TEST(BluetoothAddress, MalformedGroupReachesTheCaller)
{
    EXPECT_THROW(detail::ConnectRfcomm(nullptr, "zz:11:22:33:44:55", 5, std::chrono::milliseconds(10)),
                 std::invalid_argument);
}
