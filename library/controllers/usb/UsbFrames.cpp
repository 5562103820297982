/*
 * Builds MPSSE opcode strings for module commands and for the controller's identify and get-info
 * requests, writes them to the bridge, and reads back fixed-size answers. appendClock encodes
 * every clock-out or clock-in as the ready-wait opcode plus a 16-bit count minus one.
 * controllerBlock puts one command block and two answer reads into a single string.
 * SendModuleCommand and GetModuleCommandResponse work as a pair: the command is clocked out first,
 * and its answer is read by a separate call. The returned records keep their default values unless
 * every read returned its full count.
 */
#include "usb/UsbFrames.h"

#include <algorithm>
#include <vector>

namespace KyraxLibrary::usb {

namespace {

constexpr unsigned char WaitReady = 0x88;
constexpr unsigned char ClockOut = 0x10;
constexpr unsigned char ClockIn = 0x24;
constexpr unsigned char SendImmediate = 0x87;
// Every command and answer block is 20 bytes, which appendClock encodes as 0x13 0x00.
constexpr std::uint32_t Block = 20;

constexpr unsigned char ModuleCommandCode = 0x03;
constexpr unsigned char IdentifyCode = 0x08;
constexpr unsigned char GetInfoCode = 0x09;

// Payload bytes carried in the command block; answer bytes in the first
// answer block.
constexpr int PayloadInBlock = 15;
// Answer block bytes 7 to 19 hold data; bytes 0 and 1 hold the length, 2 to 5 the status, and byte
// 6 is skipped.
constexpr std::uint32_t DataInBlock = 13;

void appendClock(std::vector<unsigned char>& out, unsigned char opcode, std::uint32_t count)
{
    // The opcode counts from one, so 20 is sent as 19 (0x13, 0x00). Callers pass counts of at
    // least 1, and only the low 16 bits of count - 1 are kept.
    const std::uint32_t n = count - 1;
    out.insert(out.end(), {WaitReady, opcode, (unsigned char)(n & 0xFF), (unsigned char)(n >> 8 & 0xFF)});
}

bool writeAll(FtdiDevice& device, const std::vector<unsigned char>& bytes)
{
    std::uint32_t written = 0;
    return device.Write(bytes.data(), std::uint32_t(bytes.size()), &written) == FtOk && written == bytes.size();
}

bool readExactly(FtdiDevice& device, unsigned char* buffer, std::uint32_t count)
{
    std::uint32_t received = 0;
    // A read that returns fewer bytes than asked for fails just as a bridge error does.
    return device.Read(buffer, count, &received) == FtOk && received == count;
}

std::vector<unsigned char> controllerBlock(unsigned char code, std::uint32_t secondRead)
{
    std::vector<unsigned char> out;
    appendClock(out, ClockOut, Block);
    out.push_back(code);
    // Only the code byte is set; the other 19 block bytes are zero.
    out.insert(out.end(), Block - 1, 0x00);
    appendClock(out, ClockIn, Block);
    // The second read's size depends on the request: 20 for identify, 27 for get-info.
    appendClock(out, ClockIn, secondRead);
    return out;
}

} // namespace

void SendModuleCommand(FtdiDevice& device, const ModuleCommand& command)
{
    // The payload length has to fit one byte and the reply length two; anything else returns
    // before a byte is written.
    if (command.Payload == nullptr || command.PayloadLength < 1 || command.PayloadLength > 255 ||
        command.ReplyLength < 0 || command.ReplyLength > 0xFFFF)
        return;
    const bool variable = command.CommandType == eCommandType::VariableReplyCommand;
    std::vector<unsigned char> first;
    appendClock(first, ClockOut, Block);
    first.push_back(ModuleCommandCode);
    first.push_back((unsigned char)command.PayloadLength);
    // The reply length goes high byte first, unlike the little-endian length in the answer. A
    // variable reply sends 0xFF 0xFF instead.
    first.push_back(variable ? 0xFF : (unsigned char)(command.ReplyLength >> 8));
    first.push_back(variable ? 0xFF : (unsigned char)(command.ReplyLength & 0xFF));
    first.push_back(0x00);
    // Five header bytes plus up to 15 payload bytes fill the 20-byte block; the resize to 24
    // zero-pads a short payload behind the 4 opcode bytes.
    const int inBlock = std::min(command.PayloadLength, PayloadInBlock);
    first.insert(first.end(), command.Payload, command.Payload + inBlock);
    first.resize(4 + Block, 0x00);
    writeAll(device, first);

    if (command.PayloadLength > PayloadInBlock) {
        const int rest = command.PayloadLength - PayloadInBlock;
        // The remainder is clocked out as at least one block. For example, an 18-byte payload
        // leaves 3 bytes, sent with 17 zeros as 20 bytes, while a 40-byte payload leaves 25, sent
        // as 25.
        const std::uint32_t n = std::max<std::uint32_t>(Block, std::uint32_t(rest));
        std::vector<unsigned char> second;
        appendClock(second, ClockOut, n);
        second.insert(second.end(), command.Payload + PayloadInBlock, command.Payload + command.PayloadLength);
        second.resize(4 + n, 0x00);
        writeAll(device, second);
    }

    if (command.CommandType == eCommandType::BroadcastCommand) {
        // The controller answers a broadcast with one block nobody needs.
        std::vector<unsigned char> readBlock;
        appendClock(readBlock, ClockIn, Block);
        if (writeAll(device, readBlock)) {
            unsigned char discard[Block];
            readExactly(device, discard, Block);
        }
    }
}

ModuleCommandReply GetModuleCommandResponse(FtdiDevice& device)
{
    ModuleCommandReply reply;
    std::vector<unsigned char> request;
    // 0x87 after the clock-in makes the bridge return the block at once rather than holding it
    // back.
    appendClock(request, ClockIn, Block);
    request.push_back(SendImmediate);
    unsigned char block[Block];
    if (!writeAll(device, request) || !readExactly(device, block, Block))
        return reply;
    // The length is a 16-bit field: at most 65535 bytes, whatever the device.
    const std::uint32_t length = std::uint32_t(block[0] | block[1] << 8);
    const std::uint32_t status =
        std::uint32_t(block[2]) | std::uint32_t(block[3]) << 8 | std::uint32_t(block[4]) << 16 | std::uint32_t(block[5]) << 24;
    // A zero length gives an empty data vector and no second read.
    std::vector<unsigned char> data(length, 0);
    std::copy(block + 7, block + 7 + std::min(length, DataInBlock), data.begin());
    if (length > DataInBlock) {
        // As on the send side, the remainder is at least one block. For example, length 16 clocks
        // in 20 bytes and keeps 3, while length 40 clocks in 27 and keeps all 27.
        const std::uint32_t n = std::max(Block, length - DataInBlock);
        std::vector<unsigned char> more;
        appendClock(more, ClockIn, n);
        more.push_back(SendImmediate);
        std::vector<unsigned char> rest(n);
        // Without the rest the answer is not an answer: zeros in its place
        // would pass for data.
        if (!writeAll(device, more) || !readExactly(device, rest.data(), n))
            return reply;
        std::copy(rest.begin(), rest.begin() + (length - DataInBlock), data.begin() + DataInBlock);
    }
    // Status and length are stored only here, after every read has succeeded.
    reply.Status = status;
    reply.Length = length;
    reply.Data = std::move(data);
    return reply;
}

ControllerIdentity IdentifyNetwork(FtdiDevice& device)
{
    ControllerIdentity identity;
    unsigned char answer[2 * Block];
    // Only a complete answer is an identity: the controller has no status of
    // its own here, so a short read is the only sign of failure.
    if (!writeAll(device, controllerBlock(IdentifyCode, Block)) || !readExactly(device, answer, sizeof answer))
        return identity;
    // The 40 answer bytes come from the command's two 20-byte reads; the identity starts after the
    // 7-byte header of the first.
    identity.Status = 0;
    identity.setIdentityBytes(answer + 7);
    return identity;
}

ControllerInfo GetInfoNetwork(FtdiDevice& device)
{
    // Reads of 20 and 27 bytes give a 47-byte answer, which just covers the second text ending at
    // byte 46.
    constexpr std::uint32_t SecondRead = 27;
    ControllerInfo info;
    unsigned char answer[Block + SecondRead];
    if (!writeAll(device, controllerBlock(GetInfoCode, SecondRead)) || !readExactly(device, answer, sizeof answer))
        return info;
    info.Status = std::uint32_t(answer[2]) | std::uint32_t(answer[3]) << 8 | std::uint32_t(answer[4]) << 16 |
                  std::uint32_t(answer[5]) << 24;
    info.setTypeCode(answer + 7);
    // Version is bytes 11 and 12, low byte first.
    info.Version = std::uint32_t(answer[11] | answer[12] << 8);
    // Each text is 16 bytes: 15 to 30, then 31 to 46.
    std::copy(answer + 15, answer + 31, info.FirstText.begin());
    std::copy(answer + 31, answer + 47, info.SecondText.begin());
    return info;
}

} // namespace KyraxLibrary::usb
