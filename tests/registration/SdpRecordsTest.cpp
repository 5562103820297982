// The RFCOMM channel in what `sdptool browse --xml` prints, on small
// hand-written outputs.
#include <kyraxregistration/SdpRecords.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

// The first line is sdptool's own text, not XML.
const char* const SerialPortRecord = R"(Browsing 00:11:22:33:44:55 ...
<record>
  <attribute id="0x0000"><uint32 value="0x00010000" /></attribute>
  <attribute id="0x0004">
    <sequence>
      <sequence><uuid value="0x0100" /></sequence>
      <sequence><uuid value="0x0003" /><uint8 value="0x0c" /></sequence>
    </sequence>
  </attribute>
</record>
)";

// Attribute 0x0004 is the protocol descriptor list. Its RFCOMM entry (UUID 0x0003) carries uint8
// 0x0c, which is channel 12. The L2CAP entry before it is passed over.
TEST(SdpRecords, ChannelOfTheRfcommProtocolDescriptor)
{
    EXPECT_EQ(rfcommChannelFromSdpXml(SerialPortRecord), 12);
}

TEST(SdpRecords, OutputsWithoutAChannel)
{
    struct Case {
        const char* name;
        std::string output;
    };
    // Each output must give -1. The "first line kept" case drops sdptool's first line in advance;
    // as the parser also skips the first line, the `<record>` line is lost and no channel is
    // found. An entity is not expanded, so "&c;" yields no channel. RFCOMM under attribute 0x0009
    // is not read as a channel.
    const Case cases[] = {
        {"empty", ""},
        {"only the first line", "Browsing 00:11:22:33:44:55 ...\n"},
        {"first line kept", std::string(SerialPortRecord).substr(std::string(SerialPortRecord).find('\n') + 1)},
        {"not xml", "Browsing\nFailed to connect to SDP server on 00:11:22:33:44:55: Host is down\n"},
        {"l2cap only", "x\n<record><attribute id=\"0x0004\"><sequence><sequence><uuid value=\"0x0100\" />"
                       "<uint16 value=\"0x0001\" /></sequence></sequence></attribute></record>"},
        {"rfcomm outside the descriptor list",
         "x\n<record><attribute id=\"0x0009\"><sequence><sequence><uuid value=\"0x0003\" /><uint8 value=\"0x05\" />"
         "</sequence></sequence></attribute></record>"},
        {"entity not substituted",
         "x\n<!DOCTYPE r [<!ENTITY c \"0x07\">]><record><attribute id=\"0x0004\"><sequence><sequence>"
         "<uuid value=\"0x0003\" /><uint8 value=\"&c;\" /></sequence></sequence></attribute></record>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rfcommChannelFromSdpXml(c.output), -1) << c.name;
}

// The first record has only L2CAP and is skipped. The second uses the short forms "0x04" and "0x3"
// and still gives 5, and the third record's 9 is never reached. The records may also sit under a
// `<records>` wrapper.
TEST(SdpRecords, TheFirstRecordWithAChannelWinsAmongSeveral)
{
    const std::string output = "Browsing 00:11:22:33:44:55 ...\n<records>"
                               "<record><attribute id=\"0x0004\"><sequence><sequence><uuid value=\"0x0100\" />"
                               "</sequence></sequence></attribute></record>"
                               "<record><attribute id=\"0x04\"><sequence><sequence><uuid value=\"0x3\" />"
                               "<uint8 value=\"0x05\" /></sequence></sequence></attribute></record>"
                               "<record><attribute id=\"0x0004\"><sequence><sequence><uuid value=\"0x0003\" />"
                               "<uint8 value=\"0x09\" /></sequence></sequence></attribute></record>"
                               "</records>";
    EXPECT_EQ(rfcommChannelFromSdpXml(output), 5);
}

TEST(SdpRecords, AMissingProgramFindsNoChannel)
{
    // A program that cannot be started reports finished as false. printf's output comes back
    // exactly as written, with no newline added.
    const ProgramOutput output = runProgram({"kyrax-no-such-program-here"}, std::chrono::seconds(5));
    EXPECT_FALSE(output.finished);
    const ProgramOutput echo = runProgram({"printf", "a\\nb"}, std::chrono::seconds(10));
    EXPECT_TRUE(echo.finished);
    EXPECT_EQ(echo.out, "a\nb");
}

} // namespace
