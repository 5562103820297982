// The USB controller's own commands and set-up, byte for byte and call for
// call, on a recording device.
#include "RecordingFtdi.h"

#include "NetworkConfiguration.h"
#include "usb/UsbController.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using Bytes = std::vector<unsigned char>;

namespace {

// What a controller command writes: the block clocked out, 20 bytes clocked in.
Bytes commandString(const Bytes& block)
{
    // The frame is 28 bytes: a 4-byte clock-out header, then the block at bytes 4 to 23, then a
    // 4-byte clock-in header at byte 24. A shorter block is padded with zeros, so the idle block
    // {0x06} becomes 0x06 followed by 19 zeros.
    Bytes out(28, 0x00);
    const Bytes clockOut{0x88, 0x10, 0x13, 0x00};
    const Bytes clockIn{0x88, 0x24, 0x13, 0x00};
    std::copy(clockOut.begin(), clockOut.end(), out.begin());
    std::copy(block.begin(), block.end(), out.begin() + 4);
    std::copy(clockIn.begin(), clockIn.end(), out.begin() + 24);
    return out;
}

// The status sits at index 2, so answers of 2 bytes or fewer carry no status. The default size of
// 20 matches the read each command makes.
Bytes answerWithStatus(unsigned char status, std::size_t size = 20)
{
    Bytes answer(size, 0x00);
    if (size > 2)
        answer[2] = status;
    return answer;
}

TEST(UsbControllerCommands, SpeedBlockCarriesTheBusBitRate)
{
    struct Case {
        eNetSpeed speed;
        Bytes block;
    };
    // A speed the controller does not know still sends the command, with only the first block byte
    // set.
    const std::vector<Case> cases = {
        {eNetSpeed::Low, {0x04, 0, 0, 0, 0, 0x6C, 0xDC, 0x02}},       // 187500
        {eNetSpeed::High, {0x04, 0, 0, 0, 0, 0x60, 0xE3, 0x16}},      // 1500000
        {eNetSpeed::UltraHigh, {0x04, 0, 0, 0, 0, 0x10, 0x55, 0x22}}, // 2250000
        {eNetSpeed(3), {0x04}},                                      // a speed the controller does not know
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.speed));
        KyraxTest::RecordingFtdi device;
        device.input = answerWithStatus(0);
        EXPECT_EQ(usb::SetControllerSpeedFTDI(device, c.speed), 0);
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0], commandString(c.block));
        // Each command makes exactly one read, of 20 bytes.
        EXPECT_EQ(device.readCounts, std::vector<std::uint32_t>{20});
    }
}

TEST(UsbControllerCommands, ResultIsTheStatusByteOrTheFailureValueOfAShortAnswer)
{
    struct Case {
        const char* name;
        int (*command)(usb::FtdiDevice&);
        Bytes block;
        Bytes answer;
        int result;
    };
    const auto speed = [](usb::FtdiDevice& d) { return usb::SetControllerSpeedFTDI(d, eNetSpeed::High); };
    const auto idle = [](usb::FtdiDevice& d) { return usb::SetControllerIdleFTDI(d); };
    const auto stop = [](usb::FtdiDevice& d) { return usb::StopDynamic(d, usb::UsbWaits::None()); };
    const Bytes speedBlock{0x04, 0, 0, 0, 0, 0x60, 0xE3, 0x16};
    // Speed returns the status byte once the answer has at least 6 bytes; a 5-byte answer gives
    // 255. Idle always returns 0. Stop returns the status, or 0 when there is no answer.
    const std::vector<Case> cases = {
        {"speed refused", speed, speedBlock, answerWithStatus(0x18), 0x18},
        {"speed, 6 bytes are enough", speed, speedBlock, answerWithStatus(0x17, 6), 0x17},
        {"speed, no answer", speed, speedBlock, answerWithStatus(0x18, 5), 255},
        {"idle ignores its answer", idle, {0x06}, answerWithStatus(0x18), 0},
        {"idle, no answer", idle, {0x06}, {}, 0},
        {"stop", stop, {0x0A}, answerWithStatus(0x05), 5},
        {"stop, no answer", stop, {0x0A}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KyraxTest::RecordingFtdi device;
        device.input = c.answer;
        EXPECT_EQ(c.command(device), c.result);
        ASSERT_EQ(device.writes.size(), 1u);
        EXPECT_EQ(device.writes[0], commandString(c.block));
    }
}

TEST(UsbControllerType, SerialGetInfoGivesTheTypeCode)
{
    Bytes getInfo(43, 0x00);
    getInfo[1] = 41;
    getInfo[2] = 'B';
    getInfo[3] = 'U';
    getInfo[4] = 'S';
    getInfo[5] = 'B';
    getInfo[6] = '2';
    struct Case {
        const char* name;
        Bytes answer;
        std::string type;
    };
    Bytes shortType = getInfo;
    shortType[5] = 0x00;
    // The type is taken from byte 3 onward, since byte 2's 'B' is not part of it. Zeroing byte 5
    // therefore cuts the type to "US", and any answer short of 43 bytes gives an empty type.
    const std::vector<Case> cases = {
        {"whole answer", getInfo, "USB2"},
        {"type cut at a zero byte", shortType, "US"},
        {"one byte short", Bytes(getInfo.begin(), getInfo.end() - 1), ""},
        {"no answer", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KyraxTest::RecordingFtdi device;
        device.input = c.answer;
        EXPECT_EQ(usb::GetModuleTypeController(device, usb::UsbWaits::None()), c.type);
        ASSERT_EQ(device.writes.size(), 1u);
        // The command written is 'B' followed by two zero bytes, and it is answered by one 43-byte
        // read.
        EXPECT_EQ(device.writes[0], (Bytes{'B', 0x00, 0x00}));
        EXPECT_EQ(device.readCounts, std::vector<std::uint32_t>{43});
    }
}

TEST(UsbSetup, MpsseSetUpCallsAndStrings)
{
    KyraxTest::RecordingFtdi device;
    device.input = {0xFA, 0xAB}; // the engine's answer to the invalid opcode
    EXPECT_EQ(usb::SetupSPI(device, usb::UsbWaits::None()), usb::FtOk);
    const std::vector<std::string> expectedCalls = {
        "ResetDevice", "Purge 3", "SetChars 0 0 0 0", "SetTimeouts 5000 5000", "SetFlowControl 0 0 0",
        "SetBitMode 0 0", "SetBitMode 0 2", "GetQueueStatus", "GetQueueStatus", "GetStatus", "GetStatus", "Purge 3"};
    // Both the driver calls and the bytes written must match in order, not just in content.
    EXPECT_EQ(device.calls, expectedCalls);
    const std::vector<Bytes> expectedWrites = {{0xAB}, {0x85}, {0x8A}, {0x86, 0x03, 0x00}, {0x82, 0x02, 0x06},
                                               {0x80, 0x09, 0x0B}};
    EXPECT_EQ(device.writes, expectedWrites);
    EXPECT_EQ(device.readCounts, std::vector<std::uint32_t>{2}) << "the engine's answer is read and dropped";
}

TEST(UsbSetup, FirstFailingCallEndsTheSetUpWithItsStatus)
{
    KyraxTest::RecordingFtdi device;
    // With every recorded call failing, set-up stops after the first call and writes nothing.
    device.callStatus = usb::FtIoError;
    EXPECT_EQ(usb::SetupSPI(device, usb::UsbWaits::None()), usb::FtIoError);
    EXPECT_EQ(device.calls, std::vector<std::string>{"ResetDevice"});
    EXPECT_TRUE(device.writes.empty());
}

TEST(UsbCapabilities, ControllerVersionAbove149AddsReadburstDynamicAndTheFastSpeeds)
{
    struct Case {
        std::uint32_t version;
        bool current; // readburst and the three dynamic flags
        std::vector<eNetSpeed> speeds;
    };
    // The boundary lies between 149 and 150. Version 150 adds the fast speeds after Low, in the
    // order UltraHigh, then High.
    const std::vector<Case> cases = {
        {149, false, {eNetSpeed::Low}},
        {150, true, {eNetSpeed::Low, eNetSpeed::UltraHigh, eNetSpeed::High}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        NetworkConfiguration config;
        config.ControllerVersion = c.version;
        usb::UpdateCapabilitiesUSBIM(&config);
        // The buffered external source capability is set at both versions.
        EXPECT_TRUE(config.Capabilities[CapabilityBufferedExternalSource]);
        EXPECT_EQ(config.Capabilities[CapabilityReadburst], c.current);
        EXPECT_EQ(config.Capabilities[CapabilityDynamic], c.current);
        EXPECT_EQ(config.Capabilities[CapabilityDynamic2], c.current);
        EXPECT_EQ(config.Capabilities[CapabilityDynamicExternalSource], c.current);
        EXPECT_EQ(config.AvailableSpeeds, c.speeds);
        // Again on the same record, as a reconnect does: nothing doubles.
        usb::UpdateCapabilitiesUSBIM(&config);
        EXPECT_EQ(config.AvailableSpeeds, c.speeds);
    }
}

} // namespace
