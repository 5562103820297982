// The transport of the USB interface controller: one open interface of its
// FT2232H bridge in MPSSE mode.
#pragma once

#include "KyraxTransport.h"
#include "usb/UsbController.h"

#include <memory>

namespace KyraxLibrary::usb {

class UsbTransport : public KyraxTransport {
public:
    UsbTransport(FtdiDriver& driver, UsbWaits waits);
    ~UsbTransport() override;

    // FTDICommunications::Open: the serial re-setup, the controller's type
    // ("USB2" or refused), then MPSSE. Failures are written to standard error.
    bool Open(NetworkConfiguration* config) override;
    void Close() override;

    void SendCommand(NetworkConfiguration* config, const ModuleCommand& command) override;
    ModuleCommandReply ReadReply(NetworkConfiguration* config, unsigned char expectedEcho, bool longHeader) override;
    ControllerIdentity IdentifyController(NetworkConfiguration* config) override;
    ControllerInfo GetInfoController(NetworkConfiguration* config) override;
    int SetControllerSpeed(NetworkConfiguration* config, eNetSpeed speed) override;
    int SetControllerIdle(NetworkConfiguration* config) override;
    void UpdateCapabilities(NetworkConfiguration* config) override;
    // Controllers from version 150 on stream; the source polls the open
    // bridge (StartDynamicFTDI).
    std::unique_ptr<DynamicStreamSource> OpenDynamicStream(NetworkConfiguration* config) override;

private:
    FtdiDriver& driver;
    UsbWaits waits;
    // The open interface, null while closed. Its first failing read or write
    // tells the user on standard error that the bridge is gone.
    std::unique_ptr<FtdiDevice> handle;
};

// FTDICommunications::Open: 0 when the controller is open in MPSSE mode, 3
// when the entry is not a USB interface controller, else the bridge's status.
int OpenUsbController(FtdiDriver& driver, std::unique_ptr<FtdiDevice>& handle, int deviceIndex,
                      const UsbWaits& waits);

} // namespace KyraxLibrary::usb
