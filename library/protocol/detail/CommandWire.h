// Building module command payloads and reading module answers without ever
// trusting a length the device sent: every read of an answer goes through
// AnswerView, which knows how many bytes really arrived.
#pragma once

#include "ModuleCommand.h"
#include "NetworkConfiguration.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KyraxLibrary::detail {

constexpr int StatusOk = 0;
constexpr int StatusTimeout = 255;
constexpr int StatusChecksum = 253;
constexpr int StatusNotConnected = 0x05;
constexpr int StatusBadAddress = 0x0B;
constexpr int StatusBadParameter = 0x19;
constexpr int StatusTooManyReadings = 0x20;
constexpr int StatusCommunicationsError = 0x21F9;
constexpr int RefusalBase = 0x2100;
constexpr unsigned char RefusalByte = '!';

// Little-endian payload assembly.
class Payload {
public:
    Payload& byte(int value);
    Payload& le16(int value);
    Payload& le32(std::uint32_t value);
    Payload& bytes(const unsigned char* data, std::size_t count);
    // Zero bytes up to `size` in total.
    Payload& padTo(std::size_t size);
    // The two's complement of the 16-bit sum of everything so far, stored
    // little-endian: the block checksum of the finished block.
    Payload& blockChecksum();

    std::size_t size() const { return data_.size(); }
    const std::vector<unsigned char>& data() const { return data_; }

private:
    std::vector<unsigned char> data_;
};

// The bytes of an answer that really arrived: min(Length, Data size).
class AnswerView {
public:
    explicit AnswerView(const ModuleCommandReply& reply);

    std::size_t length() const { return length_; }
    bool has(std::size_t index, std::size_t count = 1) const { return index + count <= length_; }
    // Each accessor returns 0 for bytes beyond the answer.
    unsigned char at(std::size_t index) const;
    std::uint16_t le16(std::size_t index) const;
    std::uint32_t le32(std::size_t index) const;
    const unsigned char* bytes() const { return data_; }

private:
    const unsigned char* data_;
    std::size_t length_;
};

// Whether `addr` fits the one address byte of a payload.
bool AddressSendable(int addr);

// Sends `payload` and, unless it is a broadcast, reads the answer. `settle`
// is waited between send and answer. A network without a transport, and any
// exception escaping the transport, give a failed reply instead of throwing.
ModuleCommandReply Exchange(NetworkConfiguration* config, eCommandType type, const Payload& payload,
                            int replyLength, unsigned char expectedEcho, bool longHeader = false,
                            std::chrono::milliseconds settle = std::chrono::milliseconds(0));

// The status of an answer that should begin with `echo` and hold at least
// `minimumLength` bytes: the transport's status when it failed; 0x2100 | n
// for the module's refusal "!" n; 255 for an empty, short or foreign answer;
// else 0.
int EchoedAnswerStatus(const ModuleCommandReply& reply, unsigned char echo, std::size_t minimumLength);

// The answer of a command whose module checks the command itself: the
// status of the exchange, the module's verdict and whether the value bytes
// may be read.
struct SelfCheckedAnswer {
    int Status = StatusTimeout;
    int Error = StatusTimeout;
    bool HasValue = false;
};
// `letter` is the command byte; `valueLength` the bytes the value needs
// after it. A failed exchange, or an answer too short for what its first
// byte announces, gives Error 255; the refusal "!" n gives 0x2100 | n; a
// foreign first byte Error 255 with Status 0.
SelfCheckedAnswer CheckSelfCheckedAnswer(const ModuleCommandReply& reply, unsigned char letter,
                                         std::size_t valueLength);

// Fixed-width text fields of answers: copies the bytes of [index, index +
// width) that the answer holds into `field`, leaving the rest as it was.
template <std::size_t Width>
void CopyField(const AnswerView& answer, std::size_t index, std::array<char, Width>& field)
{
    for (std::size_t i = 0; i < Width && answer.has(index + i); ++i)
        field[i] = char(answer.at(index + i));
}

// A string of exactly the field's width.
template <std::size_t Width>
std::string FieldText(const std::array<char, Width>& field)
{
    return std::string(field.data(), Width);
}

} // namespace KyraxLibrary::detail
