// 32-byte pipes, pass-through of text commands to the devices behind a
// module, and raw memory reads.
#include "KyraxCommands.h"

#include "KyraxChecksum.h"
#include "detail/CommandWire.h"

#include <stdexcept>

namespace KyraxLibrary {

using namespace detail;

namespace {

constexpr std::size_t PipeDataLength = 32;
// The send block is '-', address, count and 32 data bytes (35), padded to that size before the
// block checksum.
constexpr std::size_t PipeSendBlockLength = 37;
// The receive answer is the echo '.', the count, the 32 data bytes and two more. The checksum
// covers all 36.
constexpr std::size_t PipeAnswerLength = 36;
constexpr std::size_t PassThroughTextLength = 128;
// 'd', address, two channel bytes, length and 128 text bytes make 133. The checksum brings the
// block to this length.
constexpr std::size_t PassThroughSendBlockLength = 135;
// The answer is 'e', the length byte, the 128-byte text field and two more bytes. The checksum
// covers all 132.
constexpr std::size_t PassThroughAnswerLength = 132;
// Sent as a little-endian word in front of the address in every memory read.
constexpr std::uint32_t MemoryAccessCode = 0x5A3C9E17;
constexpr int MaxMemoryCount = 0xFFFE; // the reply length, count + 1, is a 16-bit field
// Reply lengths above this are requested in the long form.
constexpr int ShortHeaderReplyLimit = 250;

// The module's refusal "!" n in an answer that no echo check filtered.
bool isRefusal(const AnswerView& answer) { return answer.has(1) && answer.at(0) == RefusalByte; }

} // namespace

// Argument errors throw before the address check, as in the configuration write.
KyraxStatusValue KyraxCommands::KyraxPipeSend32(NetworkConfiguration* configuration, int addr,
                                                const unsigned char* data, int count)
{
    if (count > int(PipeDataLength))
        throw std::runtime_error("Payload Length Too Long");
    if (count < 0)
        throw std::runtime_error("Pipe data count cannot be negative");
    if (count > 0 && data == nullptr)
        throw std::runtime_error("Pipe send given no data for a count above 0");
    KyraxStatusValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    Payload payload;
    payload.byte('-').byte(addr).byte(count).bytes(data, std::size_t(count));
    payload.padTo(PipeSendBlockLength - 2).blockChecksum();
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand, payload, 2, '-');
    result.Status = EchoedAnswerStatus(reply, '-', 1);
    const AnswerView answer(reply);
    if (result.Status == StatusOk && answer.has(1))
        result.Value = answer.at(1);
    return result;
}

KyraxPipeBlock KyraxCommands::KyraxPipeReceive32(NetworkConfiguration* configuration, int addr)
{
    KyraxPipeBlock result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand,
                                              Payload().byte('.').byte(addr), int(PipeAnswerLength), '.');
    const int status = EchoedAnswerStatus(reply, '.', PipeAnswerLength);
    if (status != StatusOk) {
        // A module refusal keeps its number. A timeout, a short answer or a wrong echo all become
        // StatusCommunicationsError.
        const bool refused = status >= RefusalBase && status <= (RefusalBase | 0xFF);
        result.Status = refused ? status : StatusCommunicationsError;
        return result;
    }
    const AnswerView answer(reply);
    // Unlike the configuration read, a bad checksum here throws rather than returning a status.
    if (!CheckSumValid(answer.bytes(), int(PipeAnswerLength)))
        throw std::runtime_error("Checksum incorrect.");
    result.Status = StatusOk;
    // Count is passed through unchecked, and all 32 data bytes are copied whatever it says.
    result.Count = answer.at(1);
    for (std::size_t i = 0; i < PipeDataLength; ++i)
        result.Data[i] = answer.at(2 + i);
    return result;
}

KyraxStatusValue KyraxCommands::KyraxPassThroughTx(NetworkConfiguration* configuration, int addr, int channel,
                                                   std::string text)
{
    if (text.size() > PassThroughTextLength)
        throw std::runtime_error("Command cannot be > 128 characters");
    KyraxStatusValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    Payload payload;
    // The channel is sent twice, as channel and channel >> 2. Channel 5 gives bytes 5 and 1.
    payload.byte('d').byte(addr).byte(channel).byte(channel >> 2).byte(int(text.size()));
    payload.bytes(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    payload.padTo(PassThroughSendBlockLength - 2).blockChecksum();
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand, payload, 2, 0);
    result.Status = int(reply.Status);
    if (reply.Status != 0)
        return result;
    const AnswerView answer(reply);
    // The answer is checked here rather than by an echo check. 'd' plus a byte gives Value, a
    // refusal plus a byte gives its number, and a first byte alone is a timeout.
    if (answer.at(0) == 'd' || answer.at(0) == RefusalByte) {
        if (!answer.has(1))
            result.Status = StatusTimeout;
        else if (answer.at(0) == 'd')
            result.Value = answer.at(1);
        else
            result.Status = RefusalBase | answer.at(1);
    } else if (answer.length() == 0) {
        result.Status = StatusTimeout;
    }
    return result;
}

KyraxStatusText KyraxCommands::KyraxPassThroughRx(NetworkConfiguration* configuration, int addr, int channel)
{
    KyraxStatusText result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const Payload payload = Payload().byte('e').byte(addr).byte(channel).byte(channel >> 2);
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, payload, int(PassThroughAnswerLength), 0);
    result.Status = int(reply.Status);
    if (reply.Status != 0)
        return result;
    const AnswerView answer(reply);
    // Checked before the length test because a refusal is only two bytes and would otherwise read
    // as a timeout.
    if (isRefusal(answer)) {
        result.Status = RefusalBase | answer.at(1);
        return result;
    }
    // Anything short of the full 132 bytes, or not starting with 'e', counts as no answer.
    if (answer.length() < PassThroughAnswerLength || answer.at(0) != 'e') {
        result.Status = StatusTimeout;
        return result;
    }
    if (!CheckSumValid(answer.bytes(), int(PassThroughAnswerLength))) {
        result.Status = StatusChecksum;
        return result;
    }
    const std::size_t length = answer.at(1);
    // The length byte can reach 255, but the text field holds 128.
    if (length > PassThroughTextLength)
        throw std::runtime_error("Kyrax passthrough reply too long");
    // Only the bytes the module counts are the device's answer: a device
    // that has not answered yet gives an empty text, which the caller polls on.
    result.Text.assign(reinterpret_cast<const char*>(answer.bytes()) + 2, length);
    return result;
}

KyraxMemoryReply KyraxCommands::KyraxReadMemory(NetworkConfiguration* configuration, int addr, int address,
                                                int count)
{
    KyraxMemoryReply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    if (count < 1 || count > MaxMemoryCount) {
        result.Status = StatusBadParameter;
        return result;
    }
    const Payload payload =
        Payload().byte('M').byte(addr).le32(MemoryAccessCode).le32(std::uint32_t(address)).le16(count);
    // The reply is 'M' plus count bytes: count 300 gives 301, which is above 250, so the long
    // header is used.
    const int replyLength = count + 1;
    // A reply above 250 bytes is requested in the long form, and the
    // controller then answers with the long header.
    const bool longHeader = replyLength > ShortHeaderReplyLimit;
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, payload, replyLength, 0, longHeader);
    result.Status = int(reply.Status);
    if (reply.Status != 0)
        return result;
    const AnswerView answer(reply);
    // A refusal is recognised only in an answer shorter than requested. A full-length answer
    // starting with the refusal byte fails the 'M' test below as a timeout.
    if (isRefusal(answer) && answer.length() < std::size_t(replyLength)) {
        result.Status = RefusalBase | answer.at(1);
        return result;
    }
    if (answer.length() < std::size_t(replyLength) || answer.at(0) != 'M') {
        result.Status = StatusTimeout;
        return result;
    }
    // Bytes keeps the whole answer, 'M' included, so memory contents start at Bytes[1].
    result.Bytes.assign(answer.bytes(), answer.bytes() + answer.length());
    return result;
}

} // namespace KyraxLibrary
