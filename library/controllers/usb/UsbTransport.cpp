/*
 * Connects the library's transport interface to a USB interface controller reached through an
 * FtdiDevice. OpenUsbController resets up the listed entry, compares the module type with "USB2"
 * and sets up SPI, then wraps the device in ReportingDevice, which the transport keeps as its
 * handle. Every later transport call goes through that handle. While it is null (before Open,
 * after Close or after a failed Open) the calls send nothing and return empty replies or fixed
 * codes. Open closes first, so one transport holds at most one interface at a time.
 */
#include "usb/UsbTransport.h"
#include "KyraxProblemReport.h"

#include "NetworkConfiguration.h"
#include "usb/UsbFrames.h"
#include "usb/UsbStreamSource.h"

#include <string>
#include <stdexcept>

namespace KyraxLibrary::usb {

namespace {

// The same code is returned for an entry that cannot be reset up and for one whose module type
// differs, so a caller cannot tell the two apart.
constexpr int NotAUsbController = 3;
const char* const UsbControllerType = "USB2";

// Passes every call on; the first read or write that fails is reported, as a
// bridge that fails there has been unplugged or has stopped.
class ReportingDevice : public FtdiDevice {
public:
    // Takes ownership of the wrapped device; every forwarding call below needs it non-null.
    explicit ReportingDevice(std::unique_ptr<FtdiDevice> inner) : inner(std::move(inner)) {}

    FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        return watched(inner->Write(bytes, count, written));
    }
    FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        return watched(inner->Read(buffer, count, received));
    }
    FtStatus ResetDevice() override { return inner->ResetDevice(); }
    FtStatus SetBitMode(unsigned char mask, unsigned char mode) override { return inner->SetBitMode(mask, mode); }
    FtStatus SetTimeouts(std::uint32_t readLimit, std::uint32_t writeLimit) override
    {
        return inner->SetTimeouts(readLimit, writeLimit);
    }
    FtStatus SetFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff) override
    {
        return inner->SetFlowControl(flow, xon, xoff);
    }
    FtStatus SetBaudRate(std::uint32_t baud) override { return inner->SetBaudRate(baud); }
    FtStatus SetDataCharacteristics(unsigned char bits, unsigned char stopBits, unsigned char parity) override
    {
        return inner->SetDataCharacteristics(bits, stopBits, parity);
    }
    FtStatus SetChars(unsigned char eventChar, unsigned char eventEnable, unsigned char errorChar,
                      unsigned char errorEnable) override
    {
        return inner->SetChars(eventChar, eventEnable, errorChar, errorEnable);
    }
    FtStatus Purge(std::uint32_t mask) override { return inner->Purge(mask); }
    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) override
    {
        return inner->GetStatus(rxBytes, txBytes, events);
    }
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override { return inner->GetQueueStatus(rxBytes); }
    FtStatus Close() override { return inner->Close(); }

private:
    // The `reported` flag makes the message appear once per wrapper, so a bridge that keeps
    // failing during a long poll gives one message, not one per read. The status is passed back
    // unchanged either way. Only Write and Read pass through here; setup calls and Close return
    // the inner status unreported.
    FtStatus watched(FtStatus status)
    {
        if (status != FtOk && !reported) {
            reported = true;
            ReportProblem(nullptr, "The USB interface module stopped answering (FTDI status " +
                                       std::to_string(status) +
                                       "): it may have been unplugged. Plug it in, then disconnect and connect the "
                                       "network again.");
        }
        return status;
    }

    std::unique_ptr<FtdiDevice> inner;
    bool reported = false;
};

} // namespace

// Opens into a local device and moves it into `handle` only after every step succeeds, so on any
// failure `handle` keeps its old value. A failed reset or type check returns 3; a failed SPI setup
// reports and returns the bridge's own nonzero status.
int OpenUsbController(FtdiDriver& driver, std::unique_ptr<FtdiDevice>& handle, int deviceIndex,
                      const UsbWaits& waits)
{
    std::unique_ptr<FtdiDevice> device;
    if (ResetupDevice(driver, device, deviceIndex, waits) != FtOk)
        return NotAUsbController;
    if (GetModuleTypeController(*device, waits) != UsbControllerType)
        return NotAUsbController;
    const FtStatus status = SetupSPI(*device, waits);
    if (status != FtOk) {
        ReportProblem(nullptr, "Error setting SPI " + std::to_string(status));
        return int(status);
    }
    // The wrapper, not the bare device, is what the transport keeps, so every later read or write
    // is watched.
    handle = std::make_unique<ReportingDevice>(std::move(device));
    return 0;
}

UsbTransport::UsbTransport(FtdiDriver& driver, UsbWaits waits) : driver(driver), waits(waits) {}

UsbTransport::~UsbTransport() { Close(); }

// Close runs first so a reopen releases the previous interface before the new one is claimed;
// config must not be null.
bool UsbTransport::Open(NetworkConfiguration* config)
{
    Close();
    return OpenUsbController(driver, handle, config->DeviceIndex, waits) == 0;
}

// Closes the device before dropping it; resetting the pointer destroys the wrapper and the device
// it owns. The destructor calls this too, and a second call does nothing.
void UsbTransport::Close()
{
    if (handle) {
        handle->Close();
        handle.reset();
    }
}

void UsbTransport::SendCommand(NetworkConfiguration*, const ModuleCommand& command)
{
    if (handle)
        usb::SendModuleCommand(*handle, command);
}

ModuleCommandReply UsbTransport::ReadReply(NetworkConfiguration*, unsigned char, bool)
{
    return handle ? GetModuleCommandResponse(*handle) : ModuleCommandReply{};
}

ControllerIdentity UsbTransport::IdentifyController(NetworkConfiguration*)
{
    return handle ? IdentifyNetwork(*handle) : ControllerIdentity{};
}

ControllerInfo UsbTransport::GetInfoController(NetworkConfiguration*)
{
    return handle ? GetInfoNetwork(*handle) : ControllerInfo{};
}

// With no open interface the result is 255, not a bridge status.
int UsbTransport::SetControllerSpeed(NetworkConfiguration*, eNetSpeed speed)
{
    return handle ? SetControllerSpeedFTDI(*handle, speed) : 255;
}

// With no open interface this returns 0 without touching any device.
int UsbTransport::SetControllerIdle(NetworkConfiguration*)
{
    return handle ? SetControllerIdleFTDI(*handle) : 0;
}

// Runs whether or not an interface is open.
void UsbTransport::UpdateCapabilities(NetworkConfiguration* config) { UpdateCapabilitiesUSBIM(config); }

// The capability check comes before the handle check, so a controller without CapabilityDynamic
// gives that error even while closed; config must not be null.
std::unique_ptr<DynamicStreamSource> UsbTransport::OpenDynamicStream(NetworkConfiguration* config)
{
    if (!config->Capabilities[CapabilityDynamic])
        throw std::runtime_error("Controller is not dynamic capable");
    if (!handle)
        throw std::runtime_error("The USB interface module is not open: connect the network, then start the "
                                 "dynamic collection again.");
    return StartDynamicFTDI(*handle, config, waits);
}

} // namespace KyraxLibrary::usb
