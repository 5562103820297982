// The machine's device list: the real bridges first, then those of every
// simulated bridge named, a bridge that is not running contributing nothing.
#include "usb/detail/CombinedFtdiDriver.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace KyraxLibrary;

namespace {

// Stands in for the real bridges: one entry, or a failing list.
class OneRealBridge : public usb::FtdiDriver {
public:
    // listStatus decides both the result and the count: FtOk lists one entry, and any other status
    // lists none.
    explicit OneRealBridge(usb::FtStatus listStatus) : listStatus(listStatus) {}
    usb::FtStatus CreateDeviceInfoList(std::uint32_t* count) override
    {
        *count = listStatus == usb::FtOk ? 1 : 0;
        return listStatus;
    }
    usb::FtStatus GetDeviceInfoDetail(std::uint32_t, usb::FtdiDeviceInfo* info) override
    {
        // Every index gets the same description. snprintf cuts the text to the array's size and
        // always terminates it.
        std::snprintf(info->Description.data(), info->Description.size(), "Real bridge A");
        return usb::FtOk;
    }
    // Opening a real entry always fails, so any successful Open in these tests went to a simulated
    // bridge.
    usb::FtStatus Open(std::uint32_t, std::unique_ptr<usb::FtdiDevice>*) override { return usb::FtDeviceNotOpened; }

private:
    usb::FtStatus listStatus;
};

// A failed EXPECT is recorded, but the function still returns whatever description was filled in.
std::string description(usb::FtdiDriver& driver, std::uint32_t index)
{
    usb::FtdiDeviceInfo info;
    EXPECT_EQ(driver.GetDeviceInfoDetail(index, &info), usb::FtOk);
    return info.Description.data();
}

class DeviceList : public ::testing::Test {
protected:
    // One USB controller is described as "Bench USBIM". The driver lists it as two entries,
    // suffixed A and B.
    static kyraxsim::Bench bench()
    {
        kyraxsim::ControllerSpec usb;
        usb.name = "usb";
        usb.kind = kyraxsim::ControllerKind::Usb;
        usb.typeCode = "USB2";
        usb.usbDescription = "Bench USBIM";
        return kyraxsim::Bench{{usb}};
    }
    DeviceList()
    {
        // The simulator must be started before its socket path is read.
        sim.start();
        socket = sim.controller(0).unixSocketPath();
    }
    // The simulator is built by member initialisation, before the constructor body starts it.
    kyraxsim::Simulator sim{bench()};
    std::string socket;
};

TEST_F(DeviceList, RealBridgesComeFirstThenTheSimulatedOnes)
{
    // The paths are colon-separated. The nonexistent path adds nothing, so the count is 1 real
    // entry plus 2 simulated ones, which gives 3.
    std::string paths = "/nonexistent/kyrax-bridge.sock:" + socket;
    // The lambda captures paths by reference, so clearing it later changes what the next listing
    // sees.
    usb::detail::CombinedFtdiDriver driver(std::make_unique<OneRealBridge>(usb::FtOk), [&] { return paths; });
    std::uint32_t count = 0;
    ASSERT_EQ(driver.CreateDeviceInfoList(&count), usb::FtOk);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(description(driver, 0), "Real bridge A");
    EXPECT_EQ(description(driver, 1), "Bench USBIM A");
    EXPECT_EQ(description(driver, 2), "Bench USBIM B");

    // An index names the entry of the list as it is now: 1 is the simulated
    // interface A.
    std::unique_ptr<usb::FtdiDevice> device;
    ASSERT_EQ(driver.Open(1, &device), usb::FtOk);
    usb::FtdiDeviceInfo info;
    ASSERT_EQ(driver.CreateDeviceInfoList(&count), usb::FtOk);
    ASSERT_EQ(driver.GetDeviceInfoDetail(1, &info), usb::FtOk);
    // Listing again after the Open shows entry 1 flagged as opened.
    EXPECT_TRUE(info.Opened);
    EXPECT_EQ(device->Close(), usb::FtOk);

    // The paths are asked again at every listing.
    paths.clear();
    ASSERT_EQ(driver.CreateDeviceInfoList(&count), usb::FtOk);
    // With no paths left, only the real bridge is listed.
    EXPECT_EQ(count, 1u);
}

TEST_F(DeviceList, FailingRealListIsAFailureOnlyWhenNothingIsListed)
{
    struct Case {
        const char* name;
        std::string paths;
        usb::FtStatus status;
        std::uint32_t count;
    };
    // With the real list failing, a running simulated bridge still gives FtOk and 2 entries. With
    // no simulated path, or one that is not running, the failure status comes back with a count of
    // 0.
    const std::vector<Case> cases = {
        {"simulated bridge running", socket, usb::FtOk, 2},
        {"no simulated bridge", "", usb::FtIoError, 0},
        {"simulated bridge not running", "/nonexistent/kyrax-bridge.sock", usb::FtIoError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        usb::detail::CombinedFtdiDriver driver(std::make_unique<OneRealBridge>(usb::FtIoError),
                                               [&] { return c.paths; });
        // The count starts at 99 so that the test proves the driver writes 0 on failure.
        std::uint32_t count = 99;
        EXPECT_EQ(driver.CreateDeviceInfoList(&count), c.status);
        EXPECT_EQ(count, c.count);
    }
}

} // namespace
