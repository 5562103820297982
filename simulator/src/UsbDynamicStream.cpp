/*
 * Parses the USB controller's start block and answers its polls from a DynamicStream whose packets
 * leave the last two bytes of the 4096-byte answer free for the CRC. answerPoll either resends the
 * stored CRC-form answer or builds a fresh one through freshAnswer. It then applies at most one
 * pending stream fault to the copy it returns, so the stored answer stays undamaged.
 */
#include "UsbDynamicStream.h"

#include "Controller.h"

#include <algorithm>

namespace kyraxsim::detail {

namespace {

constexpr std::uint8_t StartDynamicCode = 0x05;
constexpr std::uint8_t MasterStart = 0x01;
// Room for the header and readings in an answer; the CRC follows them.
constexpr std::size_t PacketRoom = usbDynamic::AnswerSize - usbDynamic::CrcSize;
// A sample count that cannot fit in any answer.
constexpr std::uint8_t ImpossibleCount = 0xFF;

std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// Reflected form: each bit shifted out of the low end XORs in 0xA001 when it is set.
std::uint16_t usbStreamCrc(const std::uint8_t* bytes, std::size_t count, std::uint16_t initial)
{
    std::uint16_t crc = initial;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::optional<DynamicStart> parseUsbDynamicStart(const Bytes& block)
{
    // Bytes 1 to 4 are not looked at, and byte 16 is the last one read, so shorter blocks are
    // refused.
    if (block.size() < 17 || block[0] != StartDynamicCode || block[5] != MasterStart) {
        return std::nullopt;
    }
    DynamicStart s;
    s.rate = block[6];
    // Size is read from bytes 7 to 10 and interval from bytes 11 to 14, both little-endian.
    s.collectionSize = le32(block, 7);
    s.intervalMicros = le32(block, 11);
    s.moduleCount = block[15];
    s.externalMaster = block[16] != 0;
    return s;
}

UsbDynamicStream::UsbDynamicStream(const DynamicStart& start, Speed busSpeed, Clock::time_point now)
    : stream_(start, busSpeed, now, PacketRoom)
{
}

void UsbDynamicStream::stop(ControllerModel& model, Clock::time_point now)
{
    stream_.stop(model, now);
}

Bytes UsbDynamicStream::freshAnswer(bool withCrc, ControllerModel& model, Clock::time_point now)
{
    stream_.advance(model, now);
    // With no whole packet ready, the samples gathered so far are packed; if nothing results, the
    // answer is a zero-filled header.
    if (!stream_.hasPackets()) {
        stream_.sendPartial(model);
    }
    Bytes answer(usbDynamic::AnswerSize, 0);
    std::size_t used = dynamicPacket::HeaderSize;
    if (stream_.hasPackets()) {
        const Bytes packet = stream_.takePacket();
        // The Ethernet form marks a packet without readings in byte 6; here
        // such a packet is one whose sample count is 0.
        const bool readings = packet[dynamicPacket::NoReadingsOffset] != dynamicPacket::NoReadingsMarker;
        const std::size_t samples =
            readings ? (packet[dynamicPacket::SampleCountOffset] | packet[dynamicPacket::SampleCountOffset + 1] << 8)
                     : 0;
        // One reading per module per sample, so 3 samples from 2 modules take 6 readings after the
        // header.
        used = dynamicPacket::HeaderSize +
               samples * static_cast<std::size_t>(model.dynamic.moduleCount) * dynamicPacket::ReadingSize;
        // min keeps the copy inside the packet when the computed length runs past it.
        std::copy_n(packet.begin(), std::min(used, packet.size()), answer.begin());
        answer[dynamicPacket::NoReadingsOffset] = 0;
        if (!readings) {
            answer[dynamicPacket::SampleCountOffset] = 0;
            answer[dynamicPacket::SampleCountOffset + 1] = 0;
        }
    }
    if (withCrc) {
        // The CRC covers header and readings only and sits right after them, high byte first.
        const std::uint16_t crc = usbStreamCrc(answer.data(), used);
        answer[used] = static_cast<std::uint8_t>(crc >> 8);
        answer[used + 1] = static_cast<std::uint8_t>(crc & 0xFF);
    }
    return answer;
}

Bytes UsbDynamicStream::answerPoll(const Bytes& block, ControllerModel& model, Clock::time_point now)
{
    // A code of 0x4E (0x0E with 0x40) asks for the CRC form; block must hold at least five bytes.
    const bool withCrc = (block[0] & usbDynamic::PollCrcFlag) != 0;
    const std::uint8_t number = block[usbDynamic::PollNumberByte];
    Bytes answer;
    // A repeated number takes no new packet from the stream; a plain poll always takes one and
    // leaves the stored answer alone.
    if (withCrc && lastAnswer_ && number == lastNumber_) {
        answer = *lastAnswer_;
        model.record(TraceEntry::Direction::Sent, {}, "usb dynamic packet " + std::to_string(number) + " sent again");
    } else {
        answer = freshAnswer(withCrc, model, now);
        if (withCrc) {
            lastAnswer_ = answer;
            lastNumber_ = number;
        }
    }

    UsbStreamFaults& faults = model.faults.usbStream;
    // Corruption wins over a CRC error and applies in both forms, making the count 0xFFFF.
    if (faults.corruptPackets > 0) {
        --faults.corruptPackets;
        answer[dynamicPacket::SampleCountOffset] = ImpossibleCount;
        answer[dynamicPacket::SampleCountOffset + 1] = ImpossibleCount;
        model.record(TraceEntry::Direction::Sent, {}, "usb dynamic packet corrupted: impossible sample count");
    } else if (withCrc && (faults.crcErrorEveryPoll || faults.crcErrors > 0)) {
        if (!faults.crcErrorEveryPoll) {
            --faults.crcErrors;
        }
        const std::size_t samples =
            answer[dynamicPacket::SampleCountOffset] | answer[dynamicPacket::SampleCountOffset + 1] << 8;
        // The offset comes from the answer's own count, and at + 1 is the CRC's low byte.
        const std::size_t at = dynamicPacket::HeaderSize + samples * static_cast<std::size_t>(model.dynamic.moduleCount) *
                                                               dynamicPacket::ReadingSize;
        answer[at + 1] ^= 0xFF;
        model.record(TraceEntry::Direction::Sent, {}, "usb dynamic packet with a wrong CRC");
    }
    return answer;
}

}  // namespace kyraxsim::detail
