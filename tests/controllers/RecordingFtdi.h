// A D2XX device that records every write and every other call, and serves
// reads from bytes the test fixes.
#pragma once

#include "usb/FtdiDevice.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace KyraxTest {

// Write stores each buffer and accepts all of it. Read serves input from position onward. Every
// other call is logged in calls and returns callStatus.
class RecordingFtdi : public KyraxLibrary::usb::FtdiDevice {
public:
    using FtStatus = KyraxLibrary::usb::FtStatus;

    FtStatus Write(const unsigned char* bytes, std::uint32_t count, std::uint32_t* written) override
    {
        // Each write is kept as its own vector, so tests can check how bytes were split across
        // calls.
        writes.emplace_back(bytes, bytes + count);
        *written = count;
        return KyraxLibrary::usb::FtOk;
    }
    FtStatus Read(unsigned char* buffer, std::uint32_t count, std::uint32_t* received) override
    {
        // Takes the smaller of count and the bytes left. For example, with 5 input bytes, position
        // 3 and count 4, take is 2 and position becomes 5; later reads get 0 bytes and still FtOk.
        // position must not exceed input.size().
        const std::size_t take = std::min<std::size_t>(count, input.size() - position);
        std::copy_n(input.begin() + long(position), take, buffer);
        position += take;
        *received = std::uint32_t(take);
        // Records the count that was asked for, not the count received.
        readCounts.push_back(count);
        // Read and Write return FtOk whatever callStatus holds.
        return KyraxLibrary::usb::FtOk;
    }

    FtStatus ResetDevice() override { return note("ResetDevice"); }
    FtStatus SetBitMode(unsigned char mask, unsigned char mode) override
    {
        return note("SetBitMode " + std::to_string(mask) + " " + std::to_string(mode));
    }
    FtStatus SetTimeouts(std::uint32_t readLimit, std::uint32_t writeLimit) override
    {
        return note("SetTimeouts " + std::to_string(readLimit) + " " + std::to_string(writeLimit));
    }
    FtStatus SetFlowControl(std::uint16_t flow, unsigned char xon, unsigned char xoff) override
    {
        return note("SetFlowControl " + std::to_string(flow) + " " + std::to_string(xon) + " " + std::to_string(xoff));
    }
    FtStatus SetBaudRate(std::uint32_t baud) override { return note("SetBaudRate " + std::to_string(baud)); }
    FtStatus SetDataCharacteristics(unsigned char bits, unsigned char stopBits, unsigned char parity) override
    {
        return note("SetDataCharacteristics " + std::to_string(bits) + " " + std::to_string(stopBits) + " " +
                    std::to_string(parity));
    }
    FtStatus SetChars(unsigned char eventChar, unsigned char eventEnable, unsigned char errorChar,
                      unsigned char errorEnable) override
    {
        return note("SetChars " + std::to_string(eventChar) + " " + std::to_string(eventEnable) + " " +
                    std::to_string(errorChar) + " " + std::to_string(errorEnable));
    }
    FtStatus Purge(std::uint32_t mask) override { return note("Purge " + std::to_string(mask)); }
    // Reports the unread input as received bytes, with nothing pending to send and no events.
    FtStatus GetStatus(std::uint32_t* rxBytes, std::uint32_t* txBytes, std::uint32_t* events) override
    {
        *rxBytes = std::uint32_t(input.size() - position);
        *txBytes = 0;
        *events = 0;
        return note("GetStatus");
    }
    FtStatus GetQueueStatus(std::uint32_t* rxBytes) override
    {
        *rxBytes = std::uint32_t(input.size() - position);
        return note("GetQueueStatus");
    }
    FtStatus Close() override { return note("Close"); }

    // Set by the test; Read consumes it from position onward.
    std::vector<unsigned char> input;
    std::size_t position = 0;
    // One entry per Write call, in order.
    std::vector<std::vector<unsigned char>> writes;
    // The count each Read call asked for, in order.
    std::vector<std::uint32_t> readCounts;
    // Every call but Write and Read, with its arguments, in order.
    std::vector<std::string> calls;
    // The status every call but Write and Read returns.
    FtStatus callStatus = KyraxLibrary::usb::FtOk;

private:
    // Logs the call and then returns callStatus, so a failing callStatus makes every configuration
    // call fail while it is still recorded.
    FtStatus note(std::string call)
    {
        calls.push_back(std::move(call));
        return callStatus;
    }
};

} // namespace KyraxTest
