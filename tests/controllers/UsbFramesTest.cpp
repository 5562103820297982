// The USB controller's MPSSE command strings, byte for byte.
#include "RecordingFtdi.h"
#include "usb/UsbFrames.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

namespace {

// The command points into `payload`'s storage, so that vector must outlive the returned command.
ModuleCommand make(eCommandType type, const Bytes& payload, int replyLength)
{
    ModuleCommand c;
    c.CommandType = type;
    c.Payload = payload.data();
    c.PayloadLength = int(payload.size());
    c.ReplyLength = replyLength;
    return c;
}

// The first four bytes of every outgoing block; the count 0x13 is 19, meaning 20 data bytes
// follow, which gives the 24-byte transfer.
Bytes commandBlockHeader() { return {0x88, 0x10, 0x13, 0x00}; }

// The 20 data bytes hold 0x03, the payload length, the reply length high byte first, a 0x00, and
// then at most 15 payload bytes, with zero padding up to the full block.
TEST(UsbSend, ShortCommandIsOneTransfer)
{
    KyraxTest::RecordingFtdi device;
    const Bytes payload{'1', 0x02};
    usb::SendModuleCommand(device, make(eCommandType::AddressedCommand, payload, 300));
    Bytes expected = commandBlockHeader();
    // A reply length of 300 is 0x012C and goes out as 0x01, 0x2C.
    expected.insert(expected.end(), {0x03, 2, 0x01, 0x2C, 0x00, '1', 0x02});
    expected.resize(24, 0x00);
    ASSERT_EQ(device.writes.size(), 1u);
    EXPECT_EQ(device.writes[0], expected);
    // Sending an addressed command reads nothing back; the answer is fetched by a separate call.
    EXPECT_TRUE(device.readCounts.empty());
}

// 5 field bytes plus 16 payload bytes make 21, one more than a block holds, so the first transfer
// carries the first 15 payload bytes unpadded and the sixteenth goes on alone.
TEST(UsbSend, SixteenBytePayloadSpillsIntoA20ByteSecondTransfer)
{
    KyraxTest::RecordingFtdi device;
    Bytes payload;
    for (int i = 1; i <= 16; ++i)
        payload.push_back((unsigned char)i);
    usb::SendModuleCommand(device, make(eCommandType::AddressedCommand, payload, 2));
    ASSERT_EQ(device.writes.size(), 2u);
    Bytes first = commandBlockHeader();
    first.insert(first.end(), {0x03, 16, 0x00, 0x02, 0x00});
    first.insert(first.end(), payload.begin(), payload.begin() + 15);
    EXPECT_EQ(device.writes[0], first);
    // Even a single leftover byte is sent as a full 20-byte block: count 0x13, the byte, then zero
    // padding.
    Bytes second{0x88, 0x10, 0x13, 0x00, 16};
    second.resize(24, 0x00);
    EXPECT_EQ(device.writes[1], second);
}

TEST(UsbSend, LongPayloadSecondTransferCarriesTheWholeRest)
{
    KyraxTest::RecordingFtdi device;
    const Bytes payload(135, 0x5A);
    usb::SendModuleCommand(device, make(eCommandType::AddressedCommand, payload, 2));
    ASSERT_EQ(device.writes.size(), 2u);
    // 120 bytes: count 119 = 0x77
    EXPECT_EQ(Bytes(device.writes[1].begin(), device.writes[1].begin() + 4), (Bytes{0x88, 0x10, 0x77, 0x00}));
    // The first transfer carries 15 of the 135 bytes; the other 120 follow the 4-byte header,
    // giving 124 bytes and no padding.
    EXPECT_EQ(device.writes[1].size(), 124u);
    EXPECT_EQ(device.writes[1].back(), 0x5A);
}

TEST(UsbSend, VariableReplyMarksTheLengthUnknown)
{
    KyraxTest::RecordingFtdi device;
    const Bytes payload{'a', 1, 0, 2, 0, 0, 1};
    usb::SendModuleCommand(device, make(eCommandType::VariableReplyCommand, payload, 0));
    // A variable reply writes 0xFFFF as the reply length although ReplyLength is 0.
    EXPECT_EQ(Bytes(device.writes[0].begin() + 4, device.writes[0].begin() + 9), (Bytes{0x03, 7, 0xFF, 0xFF, 0x00}));
}

// A broadcast gets no answer, but the device still returns one 20-byte block, so a read request
// for it follows the command and the 20 bytes are read and dropped.
TEST(UsbSend, BroadcastReadsAndDiscardsOneBlock)
{
    KyraxTest::RecordingFtdi device;
    device.input = Bytes(20, 0xEE);
    const Bytes payload{'R', 0};
    usb::SendModuleCommand(device, make(eCommandType::BroadcastCommand, payload, 0));
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[1], (Bytes{0x88, 0x24, 0x13, 0x00}));
    EXPECT_EQ(device.readCounts, (std::vector<std::uint32_t>{20}));
}

// A 256-byte payload cannot be written in the one-byte payload length field, and 70000 cannot be
// written in the two-byte reply length field, so neither command writes a single byte.
TEST(UsbSend, UnframeableCommandSendsNothing)
{
    KyraxTest::RecordingFtdi device;
    const Bytes payload(256, 1);
    usb::SendModuleCommand(device, make(eCommandType::AddressedCommand, payload, 2));
    usb::SendModuleCommand(device, make(eCommandType::AddressedCommand, Bytes{'1', 1}, 70000));
    EXPECT_TRUE(device.writes.empty());
}

// Builds a 20-byte answer block: data length little-endian in bytes 0 and 1, a 32-bit
// little-endian status in bytes 2 to 5, byte 6 left zero, and up to 13 data bytes from byte 7 on;
// a length of 300, for example, gives 0x2C, 0x01.
Bytes answerBlock(std::uint16_t length, std::uint32_t status, const Bytes& data)
{
    Bytes block(20, 0x00);
    block[0] = (unsigned char)(length & 0xFF);
    block[1] = (unsigned char)(length >> 8);
    for (int i = 0; i < 4; ++i)
        block[std::size_t(2 + i)] = (unsigned char)(status >> (8 * i));
    for (std::size_t i = 0; i < data.size() && i < 13; ++i)
        block[7 + i] = data[i];
    return block;
}

// 13 data bytes fill the first block exactly, so only the one read request is written.
TEST(UsbReply, ThirteenBytesNeedNoSecondRead)
{
    KyraxTest::RecordingFtdi device;
    Bytes data;
    for (int i = 0; i < 13; ++i)
        data.push_back((unsigned char)(0x40 + i));
    device.input = answerBlock(13, 0, data);
    const ModuleCommandReply reply = usb::GetModuleCommandResponse(device);
    EXPECT_EQ(device.writes, (std::vector<Bytes>{{0x88, 0x24, 0x13, 0x00, 0x87}}));
    EXPECT_EQ(reply.Status, 0u);
    EXPECT_EQ(reply.Data, data);
}

// The one byte beyond the first 13 still costs a second full 20-byte read; only rest[0], the 0x99,
// is used and the 0x77 filler is ignored.
TEST(UsbReply, FourteenBytesReadA20ByteRemainderAndUseOne)
{
    KyraxTest::RecordingFtdi device;
    Bytes data(14, 0x11);
    data[13] = 0x99;
    device.input = answerBlock(14, 0, data);
    Bytes rest(20, 0x77);
    rest[0] = 0x99;
    device.input.insert(device.input.end(), rest.begin(), rest.end());
    const ModuleCommandReply reply = usb::GetModuleCommandResponse(device);
    ASSERT_EQ(device.writes.size(), 2u);
    EXPECT_EQ(device.writes[1], (Bytes{0x88, 0x24, 0x13, 0x00, 0x87}));
    EXPECT_EQ(device.readCounts, (std::vector<std::uint32_t>{20, 20}));
    EXPECT_EQ(reply.Length, 14u);
    EXPECT_EQ(reply.Data, data);
}

// A non-zero status is passed to the caller together with the data; the data are not dropped
// because of it.
TEST(UsbReply, StatusIs32BitLittleEndianAndPassesOn)
{
    KyraxTest::RecordingFtdi device;
    device.input = answerBlock(2, 0x000000F3, {'1', 0});
    const ModuleCommandReply reply = usb::GetModuleCommandResponse(device);
    EXPECT_EQ(reply.Status, 0xF3u);
    EXPECT_EQ(reply.Data, (Bytes{'1', 0}));
}

// Fewer than 20 bytes in the first block give status 255.
TEST(UsbReply, ShortFirstBlockOrRemainderIsATimeout)
{
    KyraxTest::RecordingFtdi shortBlock;
    shortBlock.input = Bytes(19, 0);
    EXPECT_EQ(usb::GetModuleCommandResponse(shortBlock).Status, 255u);

    KyraxTest::RecordingFtdi shortRest;
    // A length of 40 needs 27 more bytes after the first 13, but only 10 arrive.
    shortRest.input = answerBlock(40, 0, Bytes(13, 1));
    shortRest.input.resize(20 + 10, 0);
    const ModuleCommandReply reply = usb::GetModuleCommandResponse(shortRest);
    EXPECT_EQ(reply.Status, 255u);
    // The 13 bytes already read from the first block are not kept when the rest is short.
    EXPECT_EQ(reply.Length, 0u);
    EXPECT_TRUE(reply.Data.empty());
}

// A controller query is one 24-byte block holding the code, then two read requests; the second
// request's count byte sets how many bytes come after the first 20.
Bytes controllerCommand(unsigned char code, unsigned char secondCount)
{
    Bytes bytes{0x88, 0x10, 0x13, 0x00, code};
    bytes.resize(24, 0x00);
    bytes.insert(bytes.end(), {0x88, 0x24, 0x13, 0x00, 0x88, 0x24, secondCount, 0x00});
    return bytes;
}

// Count 0x13 asks for 20 more bytes, 20 + 20 = 40 in one read; bytes 7 to 33 are 27 characters,
// split into a 10-character identity, a 12-character device type and a 5-character version.
TEST(UsbController, IdentifyCopiesBytesSevenTo33)
{
    KyraxTest::RecordingFtdi device;
    device.input = Bytes(7, 0xEE);
    const std::string texts = "CTRL000042USBIM-2     V1.18";
    device.input.insert(device.input.end(), texts.begin(), texts.end());
    device.input.resize(40, 0xEE);
    const ControllerIdentity identity = usb::IdentifyNetwork(device);
    EXPECT_EQ(device.writes, (std::vector<Bytes>{controllerCommand(0x08, 0x13)}));
    EXPECT_EQ(device.readCounts, (std::vector<std::uint32_t>{40}));
    EXPECT_EQ(identity.Status, 0u);
    EXPECT_EQ(identity.Identity(), "CTRL000042");
    EXPECT_EQ(identity.DeviceType(), "USBIM-2     ");
    EXPECT_EQ(identity.Version(), "V1.18");
}

// Count 0x1A asks for 27 more bytes, 20 + 27 = 47; the type sits at bytes 7 to 10, the version
// little-endian at 11 and 12 (0x97, 0x00 is 0x97), and the two 16-character texts at 15 to 30 and
// 31 to 46.
TEST(UsbController, GetInfoFillsTypeVersionAndTexts)
{
    KyraxTest::RecordingFtdi device;
    device.input = {0, 0, 0x00, 0x00, 0x00, 0x00, 0, 'U', 'S', 'B', '2', 0x97, 0x00, 0, 0};
    const std::string texts = "L31             second text     ";
    device.input.insert(device.input.end(), texts.begin(), texts.end());
    ASSERT_EQ(device.input.size(), 47u);
    const ControllerInfo info = usb::GetInfoNetwork(device);
    EXPECT_EQ(device.writes, (std::vector<Bytes>{controllerCommand(0x09, 0x1A)}));
    EXPECT_EQ(info.Status, 0u);
    EXPECT_EQ(info.TypeText(), "USB2");
    EXPECT_EQ(info.Version, 0x97u);
    EXPECT_EQ(info.FirstTextString(), "L31             ");
    EXPECT_EQ(info.SecondTextString(), "second text     ");
}

// One byte short of 40 or 47 gives status 255 and leaves the texts as blanks, not filled from the
// bytes that did arrive.
TEST(UsbController, ShortAnswersAreFailuresNotIdentities)
{
    KyraxTest::RecordingFtdi identifyDevice;
    identifyDevice.input = Bytes(39, 'x');
    const ControllerIdentity identity = usb::IdentifyNetwork(identifyDevice);
    EXPECT_EQ(identity.Status, 255u);
    EXPECT_EQ(identity.Identity(), "          ");

    KyraxTest::RecordingFtdi infoDevice;
    infoDevice.input = Bytes(46, 0);
    const ControllerInfo info = usb::GetInfoNetwork(infoDevice);
    EXPECT_EQ(info.Status, 255u);
    EXPECT_EQ(info.FirstTextString(), std::string(16, ' '));
}

} // namespace
