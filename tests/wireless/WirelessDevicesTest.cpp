// The wireless connection module and its six device slots against a
// simulated module with hand tools: fields, channel reads and their
// numbering, name and identity writes, type changes and restart.
#include "WirelessBench.h"

#include "KyraxErrors.h"
#include "WCM_DeviceSettings_WHT.h"
#include "WCM_DeviceSettings_WHTM.h"

#include <cmath>
#include <limits>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

class WirelessDevices : public ::testing::Test {
protected:
    // Slot 0 has three channels and slot 1 has one. Slot 3 has two channels but status 1, which
    // reads as not connected. Slots 2, 4 and 5 stay empty.
    static std::vector<kyraxsim::HandToolSpec> tools()
    {
        kyraxsim::HandToolSpec away = handTool(3, 3, "Module C", "WMMAIDEN03", 2);
        away.status = 1;
        return {handTool(0, 1, "Caliper A", "WHTIDENT01", 3), handTool(1, 2, "Micro B", "WHTMIDEN02", 1), away};
    }
    WirelessDevices() : bench(tools()) {}
    void SetUp() override { ASSERT_NE(bench.wcm, nullptr) << "the factory built no KyraxModuleWCM"; }

    // The last read request ("a") in the trace. Byte 2 is the slot, byte 3 the control code, bytes
    // 4 and 5 the mask low byte first, and byte 6 the unit.
    Bytes lastRead3() { return payloadsOf(bench.s.controller(), "a").back(); }

    WirelessBench bench;
};

// The not-connected tool in slot 3 still has its name, identity, channels and battery read, and
// its type 3 gets camel-case settings. Empty slots read as type None with zero battery, yet each
// still gets a settings object that points back to its device.
TEST_F(WirelessDevices, EverySlotIsReadWhenTheModuleIsAdded)
{
    const struct {
        int slot;
        eWCM_DeviceType type;
        const char* name;
        const char* identity;
        int channels;
        eWCM_DeviceStatus connection;
        int battery;
        bool whtSettings;
        bool whtmSettings;
    } cases[] = {
        {0, eWCM_DeviceType::WHT, "Caliper A", "WHTIDENT01", 3, eWCM_DeviceStatus::Connected, 80, true, false},
        {1, eWCM_DeviceType::WHT_M, "Micro B", "WHTMIDEN02", 1, eWCM_DeviceStatus::Connected, 80, false, true},
        {2, eWCM_DeviceType::None, "", "", 0, eWCM_DeviceStatus::NotConnected, 0, false, false},
        {3, eWCM_DeviceType::WMM_A, "Module C", "WMMAIDEN03", 2, eWCM_DeviceStatus::NotConnected, 80, false, true},
        {5, eWCM_DeviceType::None, "", "", 0, eWCM_DeviceStatus::NotConnected, 0, false, false},
    };
    // Six slots exist whatever tools are fitted, and the scan duration is the 1 second that
    // wirelessModule uses by default.
    EXPECT_EQ(bench.wcm->Devices()->DeviceCount(), 6);
    EXPECT_EQ(bench.wcm->ScanDuration(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        WCM_Device* d = bench.device(c.slot);
        EXPECT_EQ(d->Slot(), c.slot);
        EXPECT_EQ(d->DeviceType(), c.type);
        EXPECT_EQ(d->DeviceName(), c.name);
        EXPECT_EQ(d->KyraxIdentity(), c.identity);
        EXPECT_EQ(d->NumChannels(), c.channels);
        EXPECT_EQ(d->ConnectionStatus(), c.connection);
        EXPECT_EQ(d->BatteryStatus(), c.battery);
        EXPECT_EQ(dynamic_cast<WCM_DeviceSettings_WHT*>(d->Settings()) != nullptr, c.whtSettings);
        EXPECT_EQ(dynamic_cast<WCM_DeviceSettings_WHTM*>(d->Settings()) != nullptr, c.whtmSettings);
        ASSERT_NE(d->Settings(), nullptr);
        EXPECT_EQ(d->Settings()->Device(), d);
    }
}

// Twelve entries are kept for each device whatever its channel count. The three channels hold
// values and texts "CH1 " to "CH3 ", and the other nine stay at 0 and empty.
TEST_F(WirelessDevices, ChannelDataHoldsTwelveEntriesWithTheModulesValuesAndTexts)
{
    WCM_Device* caliper = bench.device(0);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const KyraxChannelData data = caliper->GetChannelData(k);
        // Around the tool's centre plus the channel number, in thousandths.
        EXPECT_NEAR(data.Value, 10.0 + k, 0.3);
        // k counts from zero; the channel number in the text counts from one.
        EXPECT_EQ(data.Text.rfind("CH" + std::to_string(k + 1) + " ", 0), 0u) << data.Text;
    }
    for (int k = 3; k < 12; ++k) {
        EXPECT_EQ(caliper->GetChannelData(k).Value, 0.0);
        EXPECT_EQ(caliper->GetChannelData(k).Text, "");
    }
}

// The mask is cut to the tool's channels before sending: 0xFFF becomes 0x7 on a three-channel
// tool, and 0x1001 becomes 0x1 on a one-channel tool. Readings come back numbered by bit position
// from 1, so 0x5 gives channels 1 and 3.
TEST_F(WirelessDevices, ReadingsAreNumberedByTheCallersMaskAndAskOnlyForChannelsTheToolHas)
{
    const struct {
        int slot;
        unsigned mask;
        unsigned maskSent;
        std::vector<int> channels;
    } cases[] = {
        {0, 0x7, 0x7, {1, 2, 3}},
        {0, 0x5, 0x5, {1, 3}},
        {0, 0x2, 0x2, {2}},
        {0, 0xFFF, 0x7, {1, 2, 3}},
        {1, 0x1001, 0x1, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot) + " mask " + std::to_string(c.mask));
        WCM_Device* d = bench.device(c.slot);
        const KyraxChannelReadings readings = d->Read(c.mask);
        // Byte 3 holds 2, the control code that Read(mask) sends, and byte 6 holds 0, its unit.
        EXPECT_EQ(lastRead3(), (Bytes{'a', 1, Bytes::value_type(c.slot), 2, Bytes::value_type(c.maskSent),
                                      Bytes::value_type(c.maskSent >> 8), 0}));
        ASSERT_EQ(readings.ReadingCount(), int(c.channels.size()));
        for (int i = 0; i < readings.ReadingCount(); ++i) {
            const KyraxChannelReading r = readings[i];
            EXPECT_EQ(r.Channel, c.channels[std::size_t(i)]);
            EXPECT_EQ(r.Error, 0);
            // Each value lies at ten times (slot + 1), plus channel minus one, so slot 1's channel
            // 1 is near 20.
            EXPECT_NEAR(r.Value, 10.0 * (c.slot + 1) + (r.Channel - 1), 0.3);
            // Counts are the value in units of 10^-7, so a value of 10.0 gives 100000000.
            EXPECT_EQ(r.Counts, int(std::lround(r.Value * 1e7)));
            // The record's bytes pass through unchanged: unit 0, channel, no tag.
            EXPECT_EQ(r.Byte5, 0);
            EXPECT_EQ(r.Byte6, r.Channel);
            EXPECT_EQ(r.Byte7, 0);
            EXPECT_EQ(r.RecordByte, 80);
            // RecordWord is the same for every reading of one request.
            EXPECT_EQ(r.RecordWord, readings[0].RecordWord);
        }
    }
}

TEST_F(WirelessDevices, EveryControlCodeAndUnitGivesTheSameReading)
{
    WCM_Device* caliper = bench.device(0);
    const struct {
        eRead3_ControlCode code;
        eRead3_UOM unit;
        double scale;
    } cases[] = {
        {eRead3_ControlCode::NormalFloat, eRead3_UOM::Default, 1.0},
        {eRead3_ControlCode::NormalInt7DPs, eRead3_UOM::Default, 1.0},
        {eRead3_ControlCode::TaggedFloat, eRead3_UOM::Mils, 1 / 0.0254},
        {eRead3_ControlCode::TaggedInt7DPs, eRead3_UOM::Inches, 1 / 25.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(eRead3_ControlCode_ToString(c.code));
        const KyraxChannelReadings readings = caliper->Read(eChannelMask::Ch2, c.code, c.unit);
        // The code and unit go into bytes 3 and 6 unchanged. Channel 2, near 11, becomes about 433
        // in mils and 0.433 in inches, and the tolerance scales with them: 0.3 becomes about 11.8
        // mils.
        EXPECT_EQ(lastRead3()[3], Bytes::value_type(c.code));
        EXPECT_EQ(lastRead3()[6], Bytes::value_type(c.unit));
        ASSERT_EQ(readings.ReadingCount(), 1);
        EXPECT_EQ(readings[0].Channel, 2);
        EXPECT_NEAR(readings[0].Value, 11.0 * c.scale, 0.3 * c.scale);
        // Counts carry seven decimal places, truncated; 433 mils does not
        // fit in them and is pinned to the largest count.
        if (readings[0].Value < 200)
            EXPECT_NEAR(readings[0].Counts / 1e7, readings[0].Value, 1.1e-7);
        else
            EXPECT_EQ(readings[0].Counts, std::numeric_limits<int>::max());
    }
    // ReadAllChannels asks with mask 0x7, the three channels that slot 0 has.
    EXPECT_EQ(caliper->ReadAllChannels(eRead3_ControlCode::NormalFloat).ReadingCount(), 3);
    EXPECT_EQ(lastRead3()[4], 0x7);
}

// 0x1000 sets only a bit above the twelve channels, so the mask is rejected before any read
// request is sent.
TEST_F(WirelessDevices, ReadsThatCannotBeAnsweredAreRefused)
{
    bench.s.controller().clearTrace();
    try {
        bench.device(0)->Read(0x1000u);
        FAIL() << "a mask without channel bits was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid Channel Mask value. No channels selected.");
    }
    EXPECT_TRUE(payloadsOf(bench.s.controller(), "a").empty());

    // Channel 3 of a one-channel tool: nothing is asked for, and the module
    // refuses; a tool that is not connected cannot be read either.
    const struct {
        int slot;
        unsigned mask;
    } refused[] = {{1, 0x4}, {3, 0x1}, {2, 0x1}};
    // Each failure's message starts with the same words and adds a reason after them.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.slot);
        try {
            bench.device(c.slot)->Read(c.mask);
            FAIL() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Unable to get reading ", 0), 0u) << e.what();
            EXPECT_GT(std::string(e.what()).size(), std::string("Unable to get reading ").size());
        }
    }
    // Slot 1's request is the first one after clearing, and its mask byte is 0 once channel 3 is
    // cut away.
    EXPECT_EQ(payloadsOf(bench.s.controller(), "a").at(0)[4], 0);
}

// Both single-reading calls throw without sending anything, and neither uses the unknown-read-type
// message.
TEST_F(WirelessDevices, TheModuleItselfRefusesASingleReading)
{
    bench.s.controller().clearTrace();
    EXPECT_THROW(bench.wcm->ReadingInCounts(), std::runtime_error);
    EXPECT_THROW(bench.wcm->ReadingInUnits(), std::runtime_error);
    try {
        bench.wcm->ReadingInCounts();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).find("Unknown Read Type"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(modulePayloads(bench.s.controller()).empty());
}

// Slot 0's name goes to item 1003, padded with spaces or cut to 20 characters. The stored name
// drops the padding, and getName reads back the same name, so "" is written as 20 spaces and read
// back as "".
TEST_F(WirelessDevices, NamesArePaddedOrCutToTwentyCharacters)
{
    const struct {
        std::string name;
        std::string written;
        std::string stored;
    } cases[] = {
        {"Short", "Short" + std::string(15, ' '), "Short"},
        {"Exactly twenty chars", "Exactly twenty chars", "Exactly twenty chars"},
        {"A name of twenty-five ch", "A name of twenty-fiv", "A name of twenty-fiv"},
        {"", std::string(20, ' '), ""},
    };
    WCM_Device* d = bench.device(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->setDeviceName(c.name);
        const Bytes item = bench.s.module("WIRELESS01").configItem(1003);
        EXPECT_EQ(std::string(item.begin(), item.end()), c.written);
        EXPECT_EQ(d->DeviceName(), c.stored);
        d->getName();
        EXPECT_EQ(d->DeviceName(), c.stored);
    }
}

// Slot 1's identity is item 2004, always ten bytes; an empty identity is written as ten zero
// bytes, which read back as "". Five or eleven characters throw before anything is sent.
TEST_F(WirelessDevices, IdentitiesAreTenCharactersOrClearedWithZeroBytes)
{
    WCM_Device* d = bench.device(1);
    d->setKyraxIdentity("NEWIDENT99");
    EXPECT_EQ(d->KyraxIdentity(), "NEWIDENT99");
    EXPECT_EQ(bench.s.module("WIRELESS01").configItem(2004), (Bytes{'N', 'E', 'W', 'I', 'D', 'E', 'N', 'T', '9', '9'}));

    d->setKyraxIdentity("");
    EXPECT_EQ(d->KyraxIdentity(), "");
    EXPECT_EQ(bench.s.module("WIRELESS01").configItem(2004), Bytes(10, 0));
    d->getKyraxIdentity();
    EXPECT_EQ(d->KyraxIdentity(), "");

    bench.s.controller().clearTrace();
    for (const char* wrong : {"SHORT", "ELEVENCHARS"}) {
        try {
            d->setKyraxIdentity(wrong);
            FAIL() << wrong;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Kyrax identity must be 10 characters or 0 characters.");
        }
    }
    EXPECT_TRUE(modulePayloads(bench.s.controller()).empty());
}

// Reading an unchanged type keeps the same settings object. Types 2 and 3 get camel-case settings
// and type 1 keyword settings. Type 0 and the unknown 9 get a settings object of neither kind, and
// DeviceType still reports the raw 9.
TEST_F(WirelessDevices, ANewTypeReplacesTheSettingsObjectAndTheSameTypeKeepsIt)
{
    WCM_Device* d = bench.device(0);
    WCM_DeviceSettingsBase* before = d->Settings();
    d->getDeviceType();
    EXPECT_EQ(d->Settings(), before);

    const struct {
        std::uint8_t type;
        bool wht;
        bool whtm;
    } cases[] = {{3, false, true}, {2, false, true}, {1, true, false}, {0, false, false}, {9, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        bench.s.module("WIRELESS01").setConfigItem(1002, {c.type});
        d->getDeviceType();
        EXPECT_EQ(int(d->DeviceType()), c.type);
        ASSERT_NE(d->Settings(), nullptr);
        EXPECT_EQ(dynamic_cast<WCM_DeviceSettings_WHT*>(d->Settings()) != nullptr, c.wht);
        EXPECT_EQ(dynamic_cast<WCM_DeviceSettings_WHTM*>(d->Settings()) != nullptr, c.whtm);
        EXPECT_EQ(d->Settings()->Device(), d);
    }
}

TEST_F(WirelessDevices, FailedItemReadsMarkTheDeviceInError)
{
    WCM_Device* d = bench.device(0);
    // Without its name item the module cannot tell the name.
    bench.s.controller().faults().controllerStatusNext(0x09);
    try {
        d->getName();
        FAIL() << "a name without an answer";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to get WCM device Name value.");
    }
    // A failed name read keeps the name read earlier.
    EXPECT_EQ(d->DeviceName(), "Caliper A");

    // The value fails, the text is still read.
    bench.s.controller().faults().controllerStatusNext(0x09);
    const KyraxChannelData data = d->getChannelData(0);
    EXPECT_EQ(data.Value, 0.0);
    EXPECT_EQ(data.Text.rfind("CH1 ", 0), 0u) << data.Text;
    bench.s.controller().faults().controllerStatusNext(0x09);
    // A failed battery read gives 0.
    EXPECT_EQ(d->BatteryStatus(), 0);
    bench.s.controller().faults().controllerStatusNext(0x09);
    // A failed status read gives Error for that call only; the next call reads Connected again.
    EXPECT_EQ(d->ConnectionStatus(), eWCM_DeviceStatus::Error);
    EXPECT_EQ(d->ConnectionStatus(), eWCM_DeviceStatus::Connected);
}

// Slot 4's tool connects 5 seconds in, so its fields are not valid when the module is added,
// though its name is known. While the tool is away a channel read gives 0 and does not refresh the
// name. Once it connects, the polled channel reads reload the fields and pick up the name written
// to item 5003 meanwhile. Channel 2 then lies near 10 × 5 + 1 = 51.
TEST(WirelessLateTool, AToolThatConnectsLaterHasItsFieldsReadWhenItsChannelsAreAskedFor)
{
    kyraxsim::HandToolSpec late = handTool(4, 2, "Late", "LATETOOL05", 2);
    late.connectAfterMs = 5000;
    WirelessBench bench({late});
    ASSERT_NE(bench.wcm, nullptr);
    WCM_Device* d = bench.device(4);
    ASSERT_FALSE(d->FieldsValid()) << "the tool was connected when the module was added";
    EXPECT_EQ(d->DeviceName(), "Late");

    bench.s.module("WIRELESS01").setConfigItem(5003, Bytes{'R', 'e', 'n', 'a', 'm', 'e', 'd'});
    EXPECT_EQ(d->GetChannelData(0).Value, 0.0);
    EXPECT_EQ(d->DeviceName(), "Late");
    ASSERT_TRUE(waitUntil(
        [&] {
            d->GetChannelData(0);
            return d->FieldsValid();
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(d->DeviceName(), "Renamed");
    EXPECT_NEAR(d->GetChannelData(1).Value, 51.0, 0.3);
}

// Restart writes to item 6 (bytes 2 and 3, low byte first) with bytes 6 and 7 both 1, and returns
// with the restart flag already clear. The next field update then covers all 6 slots and reads the
// names again.
TEST_F(WirelessDevices, RestartWaitsUntilTheModuleHasScannedItsSlots)
{
    bench.s.controller().clearTrace();
    bench.wcm->Restart();
    const std::vector<Bytes> writes = payloadsOf(bench.s.controller(), "b");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0][2], 6);
    EXPECT_EQ(writes[0][3], 0);
    EXPECT_EQ(writes[0][6], 1);
    EXPECT_EQ(writes[0][7], 1);
    EXPECT_FALSE(bench.wcm->getRestartFlag());
    EXPECT_EQ(bench.wcm->UpdateFieldData(), 6);
    EXPECT_EQ(bench.device(0)->DeviceName(), "Caliper A");
}

} // namespace
