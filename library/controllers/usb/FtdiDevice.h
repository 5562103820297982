// The FTDI bridge calls that the USB interface controller needs, behind
// interfaces of our own: the MPSSE command strings can be built and checked
// without a device, and the same controller code runs on a real FT2232H
// (through libftdi1) or on a simulated bridge (through a Unix socket).
//
// FtdiDriver lists the attached bridges and opens one; FtdiDevice is one open
// interface of a bridge. Every call returns an FtStatus, FtOk on success.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace KyraxLibrary::usb {

using FtStatus = std::uint32_t;
constexpr FtStatus FtOk = 0;
constexpr FtStatus FtInvalidHandle = 1;
constexpr FtStatus FtDeviceNotFound = 2;
constexpr FtStatus FtDeviceNotOpened = 3;
constexpr FtStatus FtIoError = 4;
constexpr FtStatus FtInvalidParameter = 6;
constexpr FtStatus FtOtherError = 18;

// Bridge type of the FT2232H, the bridge inside the USB interface module.
constexpr std::uint32_t FtDeviceTypeFT2232H = 6;

// Bit modes.
constexpr unsigned char FtBitModeReset = 0;
constexpr unsigned char FtBitModeMpsse = 2;

// Purge masks.
constexpr std::uint32_t FtPurgeRx = 1;
constexpr std::uint32_t FtPurgeTx = 2;

// One entry of the device list: one interface of one bridge.
struct FtdiDeviceInfo {
    std::uint32_t Flags = 0;
    std::uint32_t Type = 0;
    std::uint32_t Id = 0;       // vendor id << 16 | product id
    std::uint32_t LocId = 0;
    std::array<char, 16> SerialNumber{};
    std::array<char, 64> Description{};
    // Set while this process has the interface open (the handle a device
    // list reports for it is then not null).
    bool Opened = false;
};

class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    // Sends `count` bytes in order; `written` receives how many went.
    virtual FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) = 0;
    // Blocks until `count` bytes arrived or the read time limit passed;
    // `received` tells which.
    virtual FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) = 0;

    virtual FtStatus ResetDevice() = 0;
    virtual FtStatus SetBitMode(unsigned char mask, unsigned char mode) = 0;
    // Time limits in milliseconds; a read gives up after readLimit.
    virtual FtStatus SetTimeouts(std::uint32_t readLimit, std::uint32_t writeLimit) = 0;
    virtual FtStatus SetFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff) = 0;
    virtual FtStatus SetBaudRate(std::uint32_t baud) = 0;
    // bits 7 or 8; stopBits 0 (one) or 2 (two); parity 0 (none) to 4.
    virtual FtStatus SetDataCharacteristics(unsigned char bits, unsigned char stopBits, unsigned char parity) = 0;
    virtual FtStatus SetChars(unsigned char eventChar, unsigned char eventEnable, unsigned char errorChar,
                              unsigned char errorEnable) = 0;
    // mask: FtPurgeRx, FtPurgeTx or both.
    virtual FtStatus Purge(std::uint32_t mask) = 0;
    virtual FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) = 0;
    virtual FtStatus GetQueueStatus(std::uint32_t* rxBytes) = 0;
    // Releases the interface; later calls fail with FtInvalidHandle.
    virtual FtStatus Close() = 0;
};

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;
    // Takes a fresh look at the attached bridges; `count` receives the
    // number of entries GetDeviceInfoDetail can describe.
    virtual FtStatus CreateDeviceInfoList(std::uint32_t* count) = 0;
    virtual FtStatus GetDeviceInfoDetail(std::uint32_t index, FtdiDeviceInfo* info) = 0;
    // Opens the entry at `index` of the attached bridges as they are listed now.
    virtual FtStatus Open(std::uint32_t index, std::unique_ptr<FtdiDevice>* device) = 0;
};

// The bridges of this machine: the real ones (libftdi1), followed by those of
// every simulated bridge named in the environment variable KYRAX_FTDI_SIM (Unix
// socket paths separated by ':'). Shared by the whole process.
FtdiDriver& SystemFtdiDriver();

// The bridges of the simulated bridges on these Unix sockets (paths separated
// by ':') alone, without the real ones.
std::unique_ptr<FtdiDriver> SimulatedFtdiBridges(const std::string& socketPaths);

} // namespace KyraxLibrary::usb
