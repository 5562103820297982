// Bringing up the USB interface controller behind its FT2232H bridge: the
// serial re-setup that asks the controller its type, the switch to MPSSE,
// and the controller-level commands (speed, idle, stop dynamic) as MPSSE
// strings.
#pragma once

#include "KyraxEnumerations.h"
#include "usb/FtdiDevice.h"

#include <chrono>
#include <memory>
#include <string>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

namespace KyraxLibrary::usb {

// The settling times the bridge and the controller need, and the step of the
// waits that poll the bridge. Real hardware needs the defaults; a simulated
// bridge settles at once.
struct UsbWaits {
    std::chrono::milliseconds AfterReset{5};
    std::chrono::milliseconds AfterBitModeReset{150};
    std::chrono::milliseconds StatusPoll{150};
    std::chrono::milliseconds SpiSettle{350};
    std::chrono::milliseconds QueuePoll{10};
    std::chrono::milliseconds AfterStop{50};

    static UsbWaits None();
};

// Read time limit of the serial re-setup, in milliseconds: also the bound of
// the waits for the bridge to send what it was given.
constexpr std::uint32_t SerialReadLimit = 1000;
// Time limits of MPSSE mode, in milliseconds.
constexpr std::uint32_t MpsseReadLimit = 5000;
constexpr std::uint32_t MpsseWriteLimit = 5000;

// Opens the bridge entry deviceIndex and sets it up as a 460800 baud 8N1
// serial port with both buffers empty. On failure the message goes to
// standard error and the device is released.
FtStatus ResetupDevice(FtdiDriver& driver, std::unique_ptr<FtdiDevice>& handle, int deviceIndex,
                       const UsbWaits& waits);
// No flow control, 460800 baud.
FtStatus SetRS232BaudRate(FtdiDevice& device);
// The controller's type code from its serial get-info; empty when it gives
// no complete answer.
std::string GetModuleTypeController(FtdiDevice& device, const UsbWaits& waits);
// Switches the bridge to MPSSE at 7.5 MHz with the controller's pin set-up.
FtStatus SetupSPI(FtdiDevice& device, const UsbWaits& waits);

// The bit rate the speed command carries for a network speed (0 for speeds
// the controller does not know).
std::uint32_t NetworkBitRate(eNetSpeed speed);
// Controller commands. Speed: the controller's status, 255 when it gives no
// answer. Idle: always 0. Stop: the controller's status, 0 when it gives no
// answer; waits.AfterStop passes after the answer.
int SetControllerSpeedFTDI(FtdiDevice& device, eNetSpeed speed);
int SetControllerIdleFTDI(FtdiDevice& device);
int StopDynamic(FtdiDevice& device, const UsbWaits& waits);

// Capability flags and speeds from the controller's version word: from
// version 150 on the controller reads bursts, streams and runs every speed.
void UpdateCapabilitiesUSBIM(NetworkConfiguration* config);

} // namespace KyraxLibrary::usb
