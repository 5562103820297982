/*
 * Builds module command payloads byte by byte, sends them through the exchange layer and turns the
 * answers into status codes. Payload appends little-endian fields and a block checksum. AnswerView
 * reads an answer no further than the length the transport reported, with missing bytes read as 0.
 * Exchange maps a missing transport or a thrown transport error onto status codes. The two
 * checkers classify an answer as a refusal, a wrong echo, too short, or good.
 */
#include "detail/CommandWire.h"

#include "KyraxExchange.h"

#include <algorithm>
#include <exception>

namespace KyraxLibrary::detail {

Payload& Payload::byte(int value)
{
    data_.push_back((unsigned char)(value & 0xFF));
    return *this;
}

Payload& Payload::le16(int value)
{
    byte(value);
    return byte(value >> 8);
}

// Least significant byte first: 0x01020304 is appended as 04 03 02 01.
Payload& Payload::le32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        data_.push_back((unsigned char)((value >> shift) & 0xFF));
    return *this;
}

Payload& Payload::bytes(const unsigned char* data, std::size_t count)
{
    if (count > 0)
        data_.insert(data_.end(), data, data + count);
    return *this;
}

Payload& Payload::padTo(std::size_t size)
{
    if (data_.size() < size)
        data_.resize(size, 0);
    return *this;
}

// The appended word makes the 16-bit sum of all bytes zero: bytes 01 02 sum to 3, so FD FF is
// appended; a zero sum wraps to 00 00.
Payload& Payload::blockChecksum()
{
    std::uint16_t sum = 0;
    for (const unsigned char b : data_)
        sum = std::uint16_t(sum + b);
    return le16(std::uint16_t(0x10000 - sum));
}

// Clamping to Data's size keeps every later read inside the vector even if Length overstates it.
AnswerView::AnswerView(const ModuleCommandReply& reply)
    : data_(reply.Data.data()), length_(std::min<std::size_t>(reply.Length, reply.Data.size()))
{
}

unsigned char AnswerView::at(std::size_t index) const { return has(index) ? data_[index] : 0; }

std::uint16_t AnswerView::le16(std::size_t index) const
{
    return std::uint16_t(at(index) | (at(index + 1) << 8));
}

std::uint32_t AnswerView::le32(std::size_t index) const
{
    return std::uint32_t(le16(index)) | (std::uint32_t(le16(index + 2)) << 16);
}

bool AddressSendable(int addr) { return addr >= 0 && addr <= 255; }

ModuleCommandReply Exchange(NetworkConfiguration* config, eCommandType type, const Payload& payload,
                            int replyLength, unsigned char expectedEcho, bool longHeader,
                            std::chrono::milliseconds settle)
{
    ModuleCommandReply failed;
    // Fails before any lock is taken or any trace is made when there is no transport.
    if (config == nullptr || !config->Transport) {
        failed.Status = StatusNotConnected;
        return failed;
    }
    ModuleCommand command;
    command.CommandType = type;
    command.PayloadLength = int(payload.size());
    command.ReplyLength = replyLength;
    command.Payload = payload.data().data();
    try {
        return ExchangeModuleCommand(config, command, expectedEcho, longHeader, settle);
    } catch (const std::exception&) {
        // A transport that throws has lost its channel; the caller sees the
        // same as for a controller that never answered.
        failed.Status = StatusTimeout;
        return failed;
    }
}

// Checks run in order: transport status, empty answer, refusal, then echo and length. For example,
// an answer of '!' and 5 gives RefusalBase | 5.
int EchoedAnswerStatus(const ModuleCommandReply& reply, unsigned char echo, std::size_t minimumLength)
{
    if (reply.Status != 0)
        return int(reply.Status);
    const AnswerView answer(reply);
    if (answer.length() == 0)
        return StatusTimeout;
    // The serial and socket transports reject a refusal as a wrong echo; the
    // USB transport checks no echo and hands it on, so it is caught here.
    if (answer.at(0) == RefusalByte)
        return answer.has(1) ? (RefusalBase | answer.at(1)) : StatusTimeout;
    if (answer.at(0) != echo || answer.length() < minimumLength)
        return StatusTimeout;
    return StatusOk;
}

// Transport failures go in Status; a module refusal goes in Error with Status left at 0; a wrong
// letter returns with Status 0, Error at its default and HasValue false.
SelfCheckedAnswer CheckSelfCheckedAnswer(const ModuleCommandReply& reply, unsigned char letter,
                                         std::size_t valueLength)
{
    SelfCheckedAnswer result;
    result.Status = int(reply.Status);
    if (reply.Status != 0)
        return result;
    const AnswerView answer(reply);
    if (answer.length() == 0) {
        result.Status = StatusTimeout;
        return result;
    }
    if (answer.at(0) == RefusalByte) {
        if (answer.has(1))
            result.Error = RefusalBase | answer.at(1);
        else
            result.Status = StatusTimeout;
        return result;
    }
    if (answer.at(0) != letter)
        return result;
    if (!answer.has(1, valueLength)) {
        result.Status = StatusTimeout;
        return result;
    }
    result.Error = StatusOk;
    result.HasValue = true;
    return result;
}

} // namespace KyraxLibrary::detail
