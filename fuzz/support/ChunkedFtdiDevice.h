// An FTDI bridge whose reads deliver the fuzz input (see ChunkedInput); every
// write goes through.
#pragma once

#include "ChunkedInput.h"
#include "usb/FtdiDevice.h"

namespace KyraxFuzz {

// Bridge that accepts every write and serves reads from the shared FuzzInput, cut into
// length-prefixed chunks; reading through it moves the same input the harness checks with empty().
class ChunkedFtdiDevice : public KyraxLibrary::usb::FtdiDevice {
public:
    explicit ChunkedFtdiDevice(FuzzInput& input) : chunks(input) {}

    // Every byte counts as written, so the USB layer never sees a short write or an error.
    KyraxLibrary::usb::FtStatus Write(const unsigned char*, std::uint32_t count, std::uint32_t* written) override
    {
        *written = count;
        return KyraxLibrary::usb::FtOk;
    }
    // A read may return fewer bytes than asked once the input runs out, yet the status stays FtOk;
    // only the received count shows the shortfall.
    KyraxLibrary::usb::FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        *received = std::uint32_t(chunks.read(buffer, count));
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus ResetDevice() override { return KyraxLibrary::usb::FtOk; }
    KyraxLibrary::usb::FtStatus SetBitMode(unsigned char, unsigned char) override { return KyraxLibrary::usb::FtOk; }
    KyraxLibrary::usb::FtStatus SetTimeouts(std::uint32_t, std::uint32_t) override { return KyraxLibrary::usb::FtOk; }
    KyraxLibrary::usb::FtStatus SetFlowControl(std::uint16_t, unsigned char, unsigned char) override
    {
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus SetBaudRate(std::uint32_t) override { return KyraxLibrary::usb::FtOk; }
    KyraxLibrary::usb::FtStatus SetDataCharacteristics(unsigned char, unsigned char, unsigned char) override
    {
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus SetChars(unsigned char, unsigned char, unsigned char, unsigned char) override
    {
        return KyraxLibrary::usb::FtOk;
    }
    // Any purge mask drops the rest of the chunk being read, as bytes already queued.
    KyraxLibrary::usb::FtStatus Purge(std::uint32_t) override
    {
        chunks.flush();
        return KyraxLibrary::usb::FtOk;
    }
    // No pending bytes or events are ever reported, whatever chunks remain.
    KyraxLibrary::usb::FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) override
    {
        *rxBytes = *txBytes = *events = 0;
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus GetQueueStatus(std::uint32_t* rxBytes) override
    {
        *rxBytes = 0;
        return KyraxLibrary::usb::FtOk;
    }
    KyraxLibrary::usb::FtStatus Close() override { return KyraxLibrary::usb::FtOk; }

private:
    ChunkedInput chunks;
};

} // namespace KyraxFuzz
