// Which entries of the FTDI device list become USB networks, on a fake list.
#include "CerrCapture.h"
#include "RecordingFtdi.h"

#include "KyraxNetworkRS232.h"
#include "NetworkConfiguration.h"
#include "usb/KyraxNetworkUSBIM.h"
#include "usb/UsbController.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KyraxLibrary;
using KyraxLibraryTests::CerrCapture;

namespace {

// One entry of the fake device list. The defaults are the first case below, which becomes a
// network: an FT2232H bridge described as interface A of a USBIM, not yet opened, whose controller
// answers "USB2".
struct FakeEntry {
    std::uint32_t type = usb::FtDeviceTypeFT2232H;
    std::string description = "Marventis USBIM A";
    bool opened = false;
    // What the controller says its type is over the serial line; empty: it
    // says nothing.
    std::string controllerType = "USB2";
};

// The serial get-info answer of a controller of this type.
std::vector<unsigned char> serialGetInfo(const std::string& type)
{
    if (type.empty())
        return {};
    // The answer is 43 bytes. Byte 1 holds 41, byte 2 holds 'B', and the type text starts at byte
    // 3, with everything after it zero. An empty type gives no bytes at all, so the controller
    // stays silent.
    std::vector<unsigned char> answer(43, 0x00);
    answer[1] = 41;
    answer[2] = 'B';
    std::copy(type.begin(), type.end(), answer.begin() + 3);
    return answer;
}

// Serves the FakeEntry list through the FtdiDriver calls. It records each index that is opened and
// counts how many opened devices are closed. listStatus and failingDetail let a test make the list
// call fail, or the detail call of one entry.
class FakeDriver : public usb::FtdiDriver {
public:
    explicit FakeDriver(std::vector<FakeEntry> entries) : entries(std::move(entries)) {}

    usb::FtStatus CreateDeviceInfoList(std::uint32_t* count) override
    {
        *count = std::uint32_t(entries.size());
        // The count is set even when listStatus is a failure, so only the returned status tells
        // the discovery code that the list is unusable.
        return listStatus;
    }
    usb::FtStatus GetDeviceInfoDetail(std::uint32_t index, usb::FtdiDeviceInfo* info) override
    {
        // An index past the list, or one equal to failingDetail, fails with FtIoError. The default
        // ~0u matches no index of these short lists.
        if (index >= entries.size() || index == failingDetail)
            return usb::FtIoError;
        info->Type = entries[index].type;
        // The buffer is zeroed first, so a shorter description ends in zeros. The copy is cut at
        // the buffer size.
        std::memset(info->Description.data(), 0, info->Description.size());
        std::memcpy(info->Description.data(), entries[index].description.data(),
                    std::min(entries[index].description.size(), info->Description.size()));
        info->Opened = entries[index].opened;
        return usb::FtOk;
    }
    usb::FtStatus Open(std::uint32_t index, std::unique_ptr<usb::FtdiDevice>* device) override
    {
        // Every Open is recorded before the device is made. The device's input is the get-info
        // answer, so the discovery code reads the controller type from it.
        opened.push_back(index);
        auto fake = std::make_unique<Device>(*this);
        fake->input = serialGetInfo(entries.at(index).controllerType);
        *device = std::move(fake);
        return usb::FtOk;
    }

    std::vector<FakeEntry> entries;
    usb::FtStatus listStatus = usb::FtOk;
    // ~0u: no entry's detail call fails.
    std::uint32_t failingDetail = ~0u;
    std::vector<std::uint32_t> opened;
    // Bumped by Device::Close, so a test can compare it with the number of opens.
    int closed = 0;

private:
    // A recording device whose Close also counts on the driver. It keeps a reference, so the
    // driver has to outlive every device it opened.
    struct Device : KyraxTest::RecordingFtdi {
        explicit Device(FakeDriver& driver) : driver(driver) {}
        usb::FtStatus Close() override
        {
            ++driver.closed;
            return RecordingFtdi::Close();
        }
        FakeDriver& driver;
    };
};

// Puts `configured` RS232 networks first, with network indices 0, 1, ..., in place of networks
// that were already configured. FindDevices then appends what it finds, with no waits.
std::vector<std::unique_ptr<KyraxNetwork>> find(FakeDriver& driver, std::size_t configured = 0)
{
    std::vector<std::unique_ptr<KyraxNetwork>> networks;
    for (std::size_t i = 0; i < configured; ++i)
        networks.push_back(std::make_unique<KyraxNetworkRS232>(int(i), "configured", "/dev/null", 115200));
    FTDICommunications::FindDevices(networks, driver, usb::UsbWaits::None());
    return networks;
}

TEST(UsbDiscovery, OnlyInterfaceAOfAFreeUsbimBridgeWithAUsb2ControllerBecomesANetwork)
{
    // network: one network is expected from the single entry; asked: Open was called once on it.
    struct Case {
        const char* name;
        FakeEntry entry;
        bool network;
        bool asked; // the controller was asked its type
    };
    // Builds a default FakeEntry and lets the given lambda change one field of it.
    const auto entry = [](auto change) {
        FakeEntry e;
        change(e);
        return e;
    };
    const std::vector<Case> cases = {
        {"interface A", FakeEntry{}, true, true},
        {"interface A, trailing spaces", entry([](FakeEntry& e) { e.description = "Marventis USBIM A   "; }), true, true},
        {"interface B", entry([](FakeEntry& e) { e.description = "Marventis USBIM B"; }), false, false},
        {"no interface letter", entry([](FakeEntry& e) { e.description = "Marventis USBIM"; }), false, false},
        {"another product", entry([](FakeEntry& e) { e.description = "Dual RS232-HS A"; }), false, false},
        {"USBIM in lower case", entry([](FakeEntry& e) { e.description = "Marventis usbim A"; }), false, false},
        {"another bridge type", entry([](FakeEntry& e) { e.type = 5; }), false, false},
        {"already open", entry([](FakeEntry& e) { e.opened = true; }), false, false},
        {"serial controller behind it", entry([](FakeEntry& e) { e.controllerType = "232I"; }), false, true},
        {"silent controller", entry([](FakeEntry& e) { e.controllerType = ""; }), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver for each case, holding only that case's entry, so opened and closed count
        // just this one.
        FakeDriver driver({c.entry});
        const auto networks = find(driver);
        ASSERT_EQ(networks.size(), c.network ? 1u : 0u);
        EXPECT_EQ(driver.opened.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(driver.closed, int(driver.opened.size())) << "the network opens its own handle on connect";
        if (c.network) {
            // A found network starts unconnected, with no name and a description that has no
            // controller ID in it yet.
            EXPECT_EQ(networks[0]->NetworkType(), eNetworkType::USBIM_Mk2);
            EXPECT_EQ(networks[0]->Description(), "USBIM (Unknown)");
            EXPECT_EQ(networks[0]->NetworkName(), "");
            EXPECT_FALSE(networks[0]->IsConnected());
        }
    }
}

TEST(UsbDiscovery, NetworksFollowTheConfiguredOnesInDeviceListOrder)
{
    FakeEntry b;
    b.description = "Marventis USBIM B";
    // Entries 0 and 2 are interface A, and 1 and 3 are interface B. With 2 configured networks the
    // two found ones get network indices 2 and 3, and keep device-list indices 0 and 2.
    FakeDriver driver({FakeEntry{}, b, FakeEntry{}, b});
    const auto networks = find(driver, 2);
    ASSERT_EQ(networks.size(), 4u);
    for (int i : {2, 3}) {
        EXPECT_EQ(networks[std::size_t(i)]->Configuration()->NetworkIndex, i);
        EXPECT_EQ(networks[std::size_t(i)]->NetworkType(), eNetworkType::USBIM_Mk2);
    }
    EXPECT_EQ(networks[2]->Configuration()->DeviceIndex, 0);
    EXPECT_EQ(networks[3]->Configuration()->DeviceIndex, 2);
}

TEST(UsbDiscovery, ListFailuresAreReportedAndSkipped)
{
    {
        FakeDriver driver({FakeEntry{}});
        // The list call fails, so no entry is examined and nothing is opened.
        driver.listStatus = usb::FtIoError;
        CerrCapture cerr;
        EXPECT_TRUE(find(driver).empty());
        EXPECT_EQ(cerr.text(), "Could not create FTDI info list.\n");
        EXPECT_TRUE(driver.opened.empty());
    }
    {
        FakeDriver driver({FakeEntry{}, FakeEntry{}});
        // Only entry 0's detail fails. Entry 1 is still found, keeping its device index 1.
        driver.failingDetail = 0;
        CerrCapture cerr;
        const auto networks = find(driver);
        EXPECT_EQ(cerr.text(), "Could not get FTDI device info detail.\n");
        ASSERT_EQ(networks.size(), 1u) << "the next entry is still looked at";
        EXPECT_EQ(networks[0]->Configuration()->DeviceIndex, 1);
    }
}

} // namespace
