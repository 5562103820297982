// The configuration protocol's datagrams, byte for byte, and the parsing of
// replies that may be short or foreign.
#include <kyraxregistration/ConfigurationDatagrams.h>
#include <kyraxregistration/Ipv4.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

Bytes discoveryReply(std::uint8_t kind, std::size_t size = 30)
{
    // Builds a reply with code 0xF7, 'X' at byte 8 and the kind at byte 9 when the size allows,
    // and the MAC at bytes 24 to 29, cut short to what fits.
    Bytes reply(size, 0);
    reply[3] = 0xF7;
    if (size > 9) {
        reply[8] = 'X';
        reply[9] = kind;
    }
    const std::uint8_t mac[] = {0x00, 0x20, 0x4A, 0xBC, 0x0D, 0xEF};
    for (std::size_t i = 0; i < 6 && 24 + i < size; ++i)
        reply[24 + i] = mac[i];
    return reply;
}

// A setup record as a module sends it, with every byte telling its place.
Bytes setupRecord(std::size_t size = 120)
{
    // Byte i holds 0x40 + i, so any moved or overwritten byte shows in a comparison; at the
    // default 120 bytes no value wraps.
    Bytes record(size);
    for (std::size_t i = 0; i < size; ++i)
        record[i] = static_cast<std::uint8_t>(0x40 + i);
    record[3] = SetupReply;
    return record;
}

TEST(ConfigurationDatagrams, QueriesAreFourBytes)
{
    // Every query is 00 01 00 followed by the one-byte code.
    EXPECT_EQ(configurationQuery(DiscoveryQuery), (Bytes{0x00, 0x01, 0x00, 0xF6}));
    EXPECT_EQ(configurationQuery(AddressModeQuery), (Bytes{0x00, 0x01, 0x00, 0xF8}));
    EXPECT_EQ(configurationQuery(SetupQuery), (Bytes{0x00, 0x01, 0x00, 0xE0}));
    EXPECT_EQ(configurationQuery(ExtendedRecordQuery), (Bytes{0x00, 0x01, 0x00, 0xE7}));
    EXPECT_EQ(configurationQuery(SecondRecordQuery), (Bytes{0x00, 0x01, 0x00, 0xE3}));
}

TEST(ConfigurationDatagrams, DiscoveryRepliesAreFilteredOnBytesEightAndNine)
{
    // Only kinds '1', '2', '4', '5' and '9' are accepted, and only with an uppercase 'X' at byte
    // 8.
    for (std::uint8_t kind : {'1', '2', '4', '5', '9'})
        EXPECT_EQ(discoveryReplyMac(discoveryReply(kind)), "00-20-4A-BC-0D-EF") << kind;
    for (std::uint8_t kind : {'0', '3', '6', '7', '8', 'X', '\0'})
        EXPECT_FALSE(discoveryReplyMac(discoveryReply(kind))) << int(kind);
    Bytes notX = discoveryReply('1');
    notX[8] = 'x';
    EXPECT_FALSE(discoveryReplyMac(notX));
    // Too short to hold byte 9; long enough for the test but not the MAC.
    EXPECT_FALSE(discoveryReplyMac(discoveryReply('1', 9)));
    EXPECT_FALSE(discoveryReplyMac({}));
    // A reply of 10 or 29 bytes passes the filter but gives an empty string rather than no value,
    // since the MAC needs bytes 24 to 29.
    EXPECT_EQ(discoveryReplyMac(discoveryReply('1', 10)), "");
    EXPECT_EQ(discoveryReplyMac(discoveryReply('1', 29)), "");
}

TEST(ConfigurationDatagrams, MacTextIsUpperCaseHexJoinedByDashes)
{
    const std::uint8_t mac[] = {0x0a, 0xff, 0x00, 0x10, 0xc3, 0x7e};
    // Each byte becomes two uppercase hex digits, with leading zeros kept.
    EXPECT_EQ(macText(mac), "0A-FF-00-10-C3-7E");
}

TEST(ConfigurationDatagrams, AddressModeReply)
{
    // With code 0xF9, a zero byte 4 gives true and any other value gives false; fewer than five
    // bytes or another code give no value.
    EXPECT_EQ(addressModeIsAutomatic({0, 1, 0, 0xF9, 0}), true);
    EXPECT_EQ(addressModeIsAutomatic({0, 1, 0, 0xF9, 3, 9}), false);
    EXPECT_FALSE(addressModeIsAutomatic({0, 1, 0, 0xF9}));
    EXPECT_FALSE(addressModeIsAutomatic({0, 1, 0, 0xD0, 0}));
}

TEST(ConfigurationDatagrams, SetupReplyGivesAddressMaskAndGateway)
{
    Bytes record(96, 0);
    record[3] = SetupReply;
    const std::uint8_t ip[] = {192, 168, 1, 20}, gateway[] = {192, 168, 1, 1};
    std::copy(ip, ip + 4, record.begin() + 4);
    std::copy(gateway, gateway + 4, record.begin() + 16);
    // The host bits sit at byte 10, between the address at bytes 4 to 7 and the gateway at bytes
    // 16 to 19.
    record[10] = 8;
    const auto parsed = parseSetupReply(record);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->isAuto);
    EXPECT_EQ(parsed->ip, "192.168.1.20");
    EXPECT_EQ(parsed->hostBits, 8);
    EXPECT_EQ(parsed->gateway, "192.168.1.1");

    record[4] = 0;
    // A zero first address byte is read as automatic addressing.
    EXPECT_TRUE(parseSetupReply(record)->isAuto);
    // 15 bytes are too short, while 16 are enough to parse and yield an empty gateway.
    EXPECT_FALSE(parseSetupReply(Bytes(record.begin(), record.begin() + 15)));
    const auto sixteen = parseSetupReply(Bytes(record.begin(), record.begin() + 16));
    ASSERT_TRUE(sixteen);
    EXPECT_EQ(sixteen->gateway, "");
    record[3] = 0xF9;
    EXPECT_FALSE(parseSetupReply(record));
}

TEST(ConfigurationDatagrams, ExtendedRecordWriteBack)
{
    Bytes record(130);
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(0x80 + i);
    // Write-back copies the record and changes only bytes 1, 3, 4, 5 and 6; it needs exactly 130
    // bytes, so 129 and 131 give no value.
    Bytes expected = record;
    expected[1] = 1;
    expected[3] = 0xC7;
    expected[4] = 0x00;
    expected[5] = 0x06;
    expected[6] = 1;
    EXPECT_EQ(extendedRecordWriteBack(record), expected);
    EXPECT_FALSE(extendedRecordWriteBack(Bytes(129, 0)));
    EXPECT_FALSE(extendedRecordWriteBack(Bytes(131, 0)));
}

TEST(ConfigurationDatagrams, SecondRecordWriteBackKeepsItsLengthAndReplyCode)
{
    const Bytes record = {0x00, 0x00, 0x00, 0xE4, 0x11, 0x22};
    // Sets byte 1 to 1 and byte 2 to 0xC3, keeping byte 3 and the length; three bytes are the
    // fewest accepted.
    EXPECT_EQ(secondRecordWriteBack(record), (Bytes{0x00, 0x01, 0xC3, 0xE4, 0x11, 0x22}));
    EXPECT_EQ(secondRecordWriteBack({9, 9, 9}), (Bytes{9, 1, 0xC3}));
    EXPECT_FALSE(secondRecordWriteBack({0, 1}));
}

TEST(ConfigurationDatagrams, SetupWriteBackForDhcpAndStatic)
{
    const Bytes record = setupRecord();
    // DHCP write-back: code 0xC0, with the address, host-bits byte, gateway and bytes 92 to 95
    // zeroed and byte 22 set to 2.
    Bytes dhcp = record;
    dhcp[1] = 0;
    dhcp[3] = 0xC0;
    for (std::size_t i : {4, 5, 6, 7, 10, 16, 17, 18, 19, 92, 93, 94, 95})
        dhcp[i] = 0;
    dhcp[22] = 2;
    EXPECT_EQ(setupRecordWriteBack(record, AddressChoice{}), dhcp);

    const AddressChoice fixed{false, *parseIPv4("10.1.2.3"), 17, *parseIPv4("10.1.2.254")};
    // Static write-back: code 0xFD with the chosen address and gateway written in, bytes 92 to 95
    // zeroed, and byte 22 again 2.
    Bytes expected = record;
    expected[1] = 0;
    expected[3] = 0xFD;
    const std::uint8_t ip[] = {10, 1, 2, 3}, gateway[] = {10, 1, 2, 254};
    std::copy(ip, ip + 4, expected.begin() + 4);
    std::copy(gateway, gateway + 4, expected.begin() + 16);
    expected[10] = 8;  // 255.255.255.0 has 8 host bits
    for (std::size_t i : {92, 93, 94, 95})
        expected[i] = 0;
    expected[22] = 2;
    EXPECT_EQ(setupRecordWriteBack(record, fixed), expected);

    AddressChoice noMask = fixed;
    noMask.subnetIndex = 0;
    // subnetIndex 0 writes 0 host bits.
    EXPECT_EQ(setupRecordWriteBack(record, noMask)->at(10), 0);
}

TEST(ConfigurationDatagrams, ShortOrForeignSetupRecordsAreNotWrittenBack)
{
    // 22 bytes are refused, since byte 22 is written; a record with another code is refused too.
    EXPECT_FALSE(setupRecordWriteBack(setupRecord(22), AddressChoice{}));
    Bytes notSetup = setupRecord();
    notSetup[3] = 0xF9;
    EXPECT_FALSE(setupRecordWriteBack(notSetup, AddressChoice{}));
    // Long enough for the address fields but not for bytes 92 to 95.
    const auto shortRecord = setupRecordWriteBack(setupRecord(94), AddressChoice{});
    ASSERT_TRUE(shortRecord);
    // The record keeps its 94 bytes, and only the bytes among 92 to 95 that exist are zeroed.
    EXPECT_EQ(shortRecord->size(), 94u);
    EXPECT_EQ(shortRecord->at(92), 0);
    EXPECT_EQ(shortRecord->at(93), 0);
}

TEST(ConfigurationDatagrams, ResetRecordByteForByte)
{
    // The reset record is 124 bytes, zero except for the fixed bytes listed and the eight pattern
    // characters at bytes 116 to 123.
    Bytes expected(124, 0);
    const std::pair<std::size_t, std::uint8_t> fixed[] = {
        {3, 0xFD},  {11, 0x2D}, {20, 0x4C}, {21, 0x0B}, {22, 0x02}, {24, 0x11}, {25, 0x27}, {32, 0xC0},
        {36, 0x53}, {37, 0x53}, {38, 0xF7}, {39, 0x10}, {68, 0x4C}, {69, 0x02}, {72, 0x12}, {73, 0x27},
        {80, 0xC0}};
    for (const auto& [at, value] : fixed)
        expected[at] = value;
    const std::string pattern = "E398????";
    for (std::size_t i = 0; i < 8; ++i)
        expected[116 + i] = static_cast<std::uint8_t>(pattern[i]);
    EXPECT_EQ(resetRecord(patternText(BroadcastResetPattern)), expected);

    // Eight characters at most; a character beyond Latin-1 becomes 0; a short
    // pattern leaves the rest zero.
    const Bytes wide = resetRecord(U"E\u0100\u00E9AB");
    EXPECT_EQ(Bytes(wide.begin() + 116, wide.end()), (Bytes{'E', 0, 0xE9, 'A', 'B', 0, 0, 0}));
    const Bytes identity = resetRecord(patternText("EVE20000101"));
    // "EVE20000101" has eleven characters, so only "EVE20000" is kept.
    EXPECT_EQ(Bytes(identity.begin() + 116, identity.end()), (Bytes{'E', 'V', 'E', '2', '0', '0', '0', '0'}));
}

TEST(ConfigurationDatagrams, IdentityIsBytesThreeToTwelveOfAFullReply)
{
    // A 34-byte reply with the ten identity characters at bytes 3 to 12 is accepted, while 33
    // bytes or an empty reply give no value.
    Bytes reply(34, 0);
    reply[0] = 0;
    reply[1] = 30;
    reply[2] = 'I';
    const std::string identity = "VE20000101";
    std::copy(identity.begin(), identity.end(), reply.begin() + 3);
    EXPECT_EQ(identityFromReply(reply), identity);
    EXPECT_FALSE(identityFromReply(Bytes(reply.begin(), reply.begin() + 33)));
    EXPECT_FALSE(identityFromReply({}));
}

} // namespace
