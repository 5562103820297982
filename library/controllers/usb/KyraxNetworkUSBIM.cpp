/*
 * Builds USB interface networks and finds them. FindDevices lists the driver's bridge entries and
 * keeps those that are FT2232H interface A, carry the module description and are not open here.
 * For each one it opens a handle, asks the controller its type, closes the handle again, and
 * appends a network for every "USB2". Each network records only its entry index and the driver,
 * which it holds by reference, together with the settling times.
 */
#include "usb/KyraxNetworkUSBIM.h"
#include "KyraxProblemReport.h"

#include "NetworkConfiguration.h"
#include "usb/UsbTransport.h"

#include <cstring>
#include <string>

namespace KyraxLibrary {

namespace {

const char* const UsbimDescription = "Marventis USBIM";

// The description before its first zero byte, within its field.
std::string descriptionText(const usb::FtdiDeviceInfo& info)
{
    const char* text = info.Description.data();
    // Bounding by the field size keeps a description that fills all 64 bytes without a zero from
    // being read past its end.
    return std::string(text, strnlen(text, info.Description.size()));
}

// Interface A of an FT2232H inside a USB interface module that nobody here
// holds open. The description names the interface in its last character that
// is not a space.
bool usableEntry(const usb::FtdiDeviceInfo& info)
{
    const std::string description = descriptionText(info);
    if (info.Type != usb::FtDeviceTypeFT2232H || info.Opened ||
        description.compare(0, std::strlen(UsbimDescription), UsbimDescription) != 0)
        return false;
    const std::size_t last = description.find_last_not_of(' ');
    // "Marventis USBIM A  " passes: trailing spaces are skipped and the 'A' sits at index 16,
    // which is at least the prefix length of 15. "Marventis USBIM B" fails, and so does the bare
    // prefix, whose last character lies inside it.
    return last != std::string::npos && last >= std::strlen(UsbimDescription) && description[last] == 'A';
}

} // namespace

// Uses the process-wide driver and default settling times.
KyraxNetworkUSBIM::KyraxNetworkUSBIM(int index, int deviceIndex)
    : KyraxNetworkUSBIM(index, deviceIndex, usb::SystemFtdiDriver(), usb::UsbWaits{})
{
}

KyraxNetworkUSBIM::KyraxNetworkUSBIM(int index, int deviceIndex, usb::FtdiDriver& driver, const usb::UsbWaits& waits)
    : KyraxNetwork(index, "")
{
    NetworkConfiguration* config = Configuration();
    config->DeviceIndex = deviceIndex;
    config->Description = "USBIM (Unknown)";
    config->NetworkType = eNetworkType::USBIM_Mk2;
    config->Transport = std::make_unique<usb::UsbTransport>(driver, waits);
}

KyraxNetworkUSBIM::~KyraxNetworkUSBIM() { Teardown(); }

void KyraxNetworkUSBIM::Connect() { ConnectTransport(); }

void KyraxNetworkUSBIM::Disconnect() { DisconnectTransport(); }

void FTDICommunications::FindDevices(std::vector<std::unique_ptr<KyraxNetwork>>& networks)
{
    FindDevices(networks, usb::SystemFtdiDriver(), usb::UsbWaits{});
}

void FTDICommunications::FindDevices(std::vector<std::unique_ptr<KyraxNetwork>>& networks, usb::FtdiDriver& driver,
                                     const usb::UsbWaits& waits)
{
    std::uint32_t count = 0;
    // Without a list nothing is appended at all.
    if (driver.CreateDeviceInfoList(&count) != usb::FtOk) {
        ReportProblem(nullptr, "Could not create FTDI info list.");
        return;
    }
    for (std::uint32_t index = 0; index < count; ++index) {
        usb::FtdiDeviceInfo info;
        // Only this entry is skipped, and the scan goes on with the next index.
        if (driver.GetDeviceInfoDetail(index, &info) != usb::FtOk) {
            ReportProblem(nullptr, "Could not get FTDI device info detail.");
            continue;
        }
        if (!usableEntry(info))
            continue;
        std::unique_ptr<usb::FtdiDevice> handle;
        if (usb::ResetupDevice(driver, handle, int(index), waits) != usb::FtOk)
            continue;
        // The type is read before the close so that the handle can be released in every case.
        const bool controller = usb::GetModuleTypeController(*handle, waits) == "USB2";
        // The network opens its own handle when it connects.
        handle->Close();
        if (controller)
            networks.push_back(
                std::make_unique<KyraxNetworkUSBIM>(int(networks.size()), int(index), driver, waits));
    }
}

} // namespace KyraxLibrary
