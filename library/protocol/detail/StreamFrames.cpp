#include "detail/StreamFrames.h"

namespace KyraxLibrary::detail {

namespace {

// Short request form: one length byte for the answer; above this the answer
// length goes as a 16-bit word.
constexpr int ShortReplyLimit = 250;

} // namespace

std::vector<unsigned char> EncodeStreamRequest(const ModuleCommand& command)
{
    // The payload length travels in one byte; a longer or empty payload would
    // be cut on the wire and garble the module's command.
    if (command.Payload == nullptr || command.PayloadLength < 1 || command.PayloadLength > 255)
        return {};
    const auto payloadLength = (unsigned char)command.PayloadLength;
    std::vector<unsigned char> frame;
    frame.reserve(4 + command.PayloadLength);
    switch (command.CommandType) {
    case eCommandType::AddressedCommand:
        if (command.ReplyLength < 0 || command.ReplyLength > 0xFFFF)
            return {};
        if (command.ReplyLength <= ShortReplyLimit) {
            frame = {0x02, (unsigned char)command.ReplyLength, payloadLength};
        } else {
            frame = {0x20, (unsigned char)(command.ReplyLength >> 8), (unsigned char)(command.ReplyLength & 0xFF),
                     payloadLength};
        }
        break;
    case eCommandType::BroadcastCommand:
        frame = {0x00, payloadLength};
        break;
    case eCommandType::VariableReplyCommand:
        frame = {0x0E, payloadLength};
        break;
    default:
        return {};
    }
    frame.insert(frame.end(), command.Payload, command.Payload + command.PayloadLength);
    return frame;
}

StreamReplyOutcome ReadStreamReply(ByteStream& stream, unsigned char expectedEcho, bool longHeader)
{
    StreamReplyOutcome outcome;
    unsigned char header[3] = {0, 0, 0};
    const std::size_t headerLength = longHeader ? 3 : 2;
    if (stream.Read(header, headerLength) != headerLength)
        return outcome;
    outcome.HeaderArrived = true;
    // At most 255 or 65535 bytes, whatever the device says.
    const std::uint32_t length = longHeader ? std::uint32_t(header[1]) << 8 | header[2] : header[1];
    if (length == 0)
        return outcome;
    std::vector<unsigned char> data(length, 0);
    // A partly received answer is not an answer: taking the missing bytes as
    // zeros would hand a corrupted reading on as a good one.
    if (stream.Read(data.data(), length) != length)
        return outcome;
    if (expectedEcho != 0 && data[0] != expectedEcho)
        return outcome;
    outcome.Reply.Status = header[0];
    outcome.Reply.Length = length;
    outcome.Reply.Data = std::move(data);
    return outcome;
}

} // namespace KyraxLibrary::detail
