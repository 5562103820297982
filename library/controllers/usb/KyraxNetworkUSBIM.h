// A network whose interface controller is a USB interface module: an FTDI
// FT2232H bridge, found by enumeration rather than configured.
#pragma once

#include "KyraxNetwork.h"

#include <memory>
#include <vector>

namespace KyraxLibrary {

// The bridge layer stays private: callers outside the library use the
// machine's bridges through the constructor and FindDevices without them.
namespace usb {
class FtdiDriver;
struct UsbWaits;
} // namespace usb

class KyraxNetworkUSBIM : public KyraxNetwork {
public:
    // deviceIndex: the bridge entry in the device list of the machine's
    // bridges (usb::SystemFtdiDriver()).
    KyraxNetworkUSBIM(int index, int deviceIndex);
    // The same on the bridges of `driver`, which must outlive the network,
    // with the given settling times (test benches).
    KyraxNetworkUSBIM(int index, int deviceIndex, usb::FtdiDriver& driver, const usb::UsbWaits& waits);
    ~KyraxNetworkUSBIM() override;

    void Connect() override;
    void Disconnect() override;
};

// Finding the USB interface modules plugged in.
struct FTDICommunications {
    // Appends one KyraxNetworkUSBIM per usable bridge entry: an FT2232H whose
    // description starts "Marventis USBIM" and names interface A, that nobody
    // here has open and whose controller says it is a "USB2". Each network
    // is built with the list's size as its index. Problems are written to
    // standard error.
    static void FindDevices(std::vector<std::unique_ptr<KyraxNetwork>>& networks);
    static void FindDevices(std::vector<std::unique_ptr<KyraxNetwork>>& networks, usb::FtdiDriver& driver,
                            const usb::UsbWaits& waits);
};

} // namespace KyraxLibrary
