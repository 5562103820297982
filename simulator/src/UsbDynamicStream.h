// The dynamic stream of the USB interface controller, as its bridge serves
// it: the host starts the collection with a controller block and then polls
// for each packet, clocking in a fixed 4096-byte answer. Samples are taken
// as on the Ethernet controller (DynamicStream); a poll takes the oldest
// packet ready, or the samples gathered so far, or an answer without
// samples.
//
// A poll whose code carries 0x40 asks for the CRC form: the poll's byte 4 is
// a packet number, and the same number polled again is answered with the
// same packet (the host asks again for a packet that arrived damaged); the
// answer carries a CRC-16 of its header and readings behind the readings.
#pragma once

#include "DynamicStream.h"

#include <optional>

namespace kyraxsim::detail {

class ControllerModel;

namespace usbDynamic {
constexpr std::size_t AnswerSize = 4096;
constexpr std::size_t CrcSize = 2;
constexpr std::uint8_t PollCode = 0x0E;
constexpr std::uint8_t PollCrcFlag = 0x40;
constexpr std::size_t PollNumberByte = 4;
}  // namespace usbDynamic

// Stream faults of the USB controller, waiting to be applied to the next poll
// answers; part of a controller's pending faults.
struct UsbStreamFaults {
    int corruptPackets = 0;       // answers whose sample count cannot fit
    int crcErrors = 0;            // answers with a wrong CRC
    bool crcErrorEveryPoll = false;
};

// CRC-16 (polynomial 0xA001 reflected), no final XOR, from `initial`.
std::uint16_t usbStreamCrc(const std::uint8_t* bytes, std::size_t count, std::uint16_t initial = 1);

// The start block (0x05, 0, 0, 0, 0, 0x01, rate, size, interval, modules,
// flag); nullopt when it is not a master start.
std::optional<DynamicStart> parseUsbDynamicStart(const Bytes& block);

class UsbDynamicStream {
public:
    UsbDynamicStream(const DynamicStart& start, Speed busSpeed, Clock::time_point now);

    // The answer to one poll block, faults applied.
    Bytes answerPoll(const Bytes& block, ControllerModel& model, Clock::time_point now);
    // The stop block: the samples due by now and a final packet, which later
    // polls collect.
    void stop(ControllerModel& model, Clock::time_point now);
    bool running() const { return !stream_.ended(); }

private:
    Bytes freshAnswer(bool withCrc, ControllerModel& model, Clock::time_point now);

    DynamicStream stream_;
    // The last answer in the CRC form, before faults, and the number it was
    // polled with.
    std::optional<Bytes> lastAnswer_;
    std::uint8_t lastNumber_ = 0;
};

}  // namespace kyraxsim::detail
