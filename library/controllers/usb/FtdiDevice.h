// The calls of the FTDI D2XX library that the USB interface controller needs,
// behind an interface of our own so the MPSSE command strings can be built
// and checked without a device. The real implementation forwards to
// libftd2xx with the device handle.
#pragma once

#include <cstdint>

namespace KyraxLibrary::usb {

// D2XX status: 0 is success.
using FtStatus = std::uint32_t;
constexpr FtStatus FtOk = 0;

class FtdiDevice {
public:
    virtual ~FtdiDevice() = default;
    // FT_Write: sends `count` bytes; `written` receives how many went.
    virtual FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) = 0;
    // FT_Read: blocks until `count` bytes arrived or the device's read time
    // limit passed; `received` tells which.
    virtual FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) = 0;
};

} // namespace KyraxLibrary::usb
