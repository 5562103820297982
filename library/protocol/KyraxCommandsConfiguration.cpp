// Configuration items: the raw read and write of up to 32 bytes and the
// typed accessors built on them.
#include "KyraxCommands.h"

#include "KyraxChecksum.h"
#include "detail/CommandWire.h"

#include <stdexcept>

namespace KyraxLibrary {

using namespace detail;

namespace {

// Largest data field of one item. A read whose count byte is above it is treated as a damaged
// answer. A write longer than it throws before anything is sent.
constexpr std::size_t ConfigDataLength = 32;
// A read answer is exactly this long: the echo 'c', the count byte, the 32-byte data field and two
// more bytes. The checksum is checked over all 36.
constexpr std::size_t ConfigAnswerLength = 36;
// The write block is 'b', address, item and offset (two bytes each), count and 32 data bytes. That
// makes 39 bytes, which is two short of this length, before the block checksum is added.
constexpr std::size_t ConfigWriteBlockLength = 41;
// The item holds fewer bytes than the typed access needs.
constexpr int StatusConfigDataLength = 0x21D7;

// Reads `size` little-endian bytes of an item into `value`; 0 when the read
// failed or the item is shorter.
template <typename Value>
int readTyped(KyraxCommands& commands, NetworkConfiguration* configuration, int addr, int item, Value& value)
{
    // Zeroed first, so every failure path leaves 0 in the caller's variable rather than its old
    // contents.
    value = 0;
    const KyraxConfigReadReply reply = commands.KyraxConfigRead(configuration, addr, item, 0);
    if (reply.Status != StatusOk)
        return reply.Status;
    // For example, reading an int (4 bytes) from an item whose answer counts 2 bytes gives
    // StatusConfigDataLength, and value stays 0.
    if (reply.Count < int(sizeof(Value)))
        return StatusConfigDataLength;
    // Bytes are assembled little-endian: Data {0x34, 0x12} read as unsigned short gives 0x1234.
    std::uint64_t raw = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        raw |= std::uint64_t(reply.Data[i]) << (8 * i);
    value = Value(raw);
    return StatusOk;
}

// Splits the value into sizeof(Value) little-endian bytes and writes them at offset 0. An int of
// -1 sign-extends into raw, so its 4 bytes are all 0xFF.
template <typename Value>
int writeTyped(KyraxCommands& commands, NetworkConfiguration* configuration, int addr, int item, Value value)
{
    unsigned char bytes[sizeof(Value)];
    const auto raw = std::uint64_t(value);
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        bytes[i] = (unsigned char)(raw >> (8 * i));
    return commands.KyraxConfigWrite(configuration, addr, item, 0, bytes, int(sizeof(Value))).Status;
}

} // namespace

// Sends 'c', the address, then item and offset as little-endian 16-bit words, and expects a fixed
// 36-byte answer.
KyraxConfigReadReply KyraxCommands::KyraxConfigRead(NetworkConfiguration* configuration, int addr, int item,
                                                    int offset)
{
    KyraxConfigReadReply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const Payload payload = Payload().byte('c').byte(addr).le16(item).le16(offset);
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::AddressedCommand, payload, int(ConfigAnswerLength), 'c');
    result.Status = EchoedAnswerStatus(reply, 'c', ConfigAnswerLength);
    const AnswerView answer(reply);
    // The echo check only sets a minimum length, so an answer longer than 36 bytes is rejected
    // here as a timeout.
    if (result.Status == StatusOk && answer.length() != ConfigAnswerLength)
        result.Status = StatusTimeout;
    if (result.Status != StatusOk)
        return result;
    // The checksum is worked out before the count is trusted, so a bad count can be reported as a
    // checksum error when the bytes are corrupt.
    const bool checksumValid = CheckSumValid(answer.bytes(), int(ConfigAnswerLength));
    const std::size_t count = answer.at(1);
    // The count comes from the module: one beyond the data field is a
    // damaged answer, not a size to allocate.
    if (count > ConfigDataLength) {
        // A valid checksum with an impossible count is a malformed answer (timeout). Otherwise the
        // count is blamed on corruption.
        result.Status = checksumValid ? StatusTimeout : StatusChecksum;
        return result;
    }
    // The data is copied even when the checksum fails. In that case Status still reports
    // StatusChecksum, so readTyped and the string read discard it.
    result.Data.assign(answer.bytes() + 2, answer.bytes() + 2 + count);
    result.Count = int(count);
    if (!checksumValid)
        result.Status = StatusChecksum;
    return result;
}

// Bad arguments throw before the address is checked. A bad address only returns StatusBadAddress.
KyraxStatusValue KyraxCommands::KyraxConfigWrite(NetworkConfiguration* configuration, int addr, int item,
                                                 int offset, const unsigned char* data, int count)
{
    if (count > int(ConfigDataLength))
        throw std::runtime_error("KyraxConfigWrite data bytes exceeded");
    if (count < 0)
        throw std::runtime_error("KyraxConfigWrite data count cannot be negative");
    if (count > 0 && data == nullptr)
        throw std::runtime_error("KyraxConfigWrite given no data for a count above 0");
    KyraxStatusValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    Payload payload;
    payload.byte('b').byte(addr).le16(item).le16(offset).byte(count).bytes(data, std::size_t(count));
    // The block always goes out full length. A 4-byte write (11 bytes of header and data) is
    // padded to 39 before the checksum.
    payload.padTo(ConfigWriteBlockLength - 2).blockChecksum();
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand, payload, 2, 'b');
    // The second answer byte is returned as Value.
    result.Status = EchoedAnswerStatus(reply, 'b', 2);
    if (result.Status == StatusOk)
        result.Value = AnswerView(reply).at(1);
    return result;
}

int KyraxCommands::KyraxConfigRead_Byte(NetworkConfiguration* configuration, int addr, int item,
                                        unsigned char& value)
{
    return readTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigRead_UInt16(NetworkConfiguration* configuration, int addr, int item,
                                          unsigned short& value)
{
    return readTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigRead_Int(NetworkConfiguration* configuration, int addr, int item, int& value)
{
    return readTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigRead_UInt(NetworkConfiguration* configuration, int addr, int item,
                                        unsigned int& value)
{
    return readTyped(*this, configuration, addr, item, value);
}

// Reads and writes sizeof(long) bytes, so the width follows the platform's long.
int KyraxCommands::KyraxConfigRead_Int64(NetworkConfiguration* configuration, int addr, int item, long& value)
{
    return readTyped(*this, configuration, addr, item, value);
}

KyraxStatusText KyraxCommands::KyraxConfigRead_String(NetworkConfiguration* configuration, int addr, int item)
{
    KyraxStatusText result;
    const KyraxConfigReadReply reply = KyraxConfigRead(configuration, addr, item, 0);
    result.Status = reply.Status;
    // All Count bytes become the text, embedded or trailing zero bytes included. On any failure,
    // checksum included, Text is not filled.
    if (reply.Status == StatusOk)
        result.Text.assign(reply.Data.begin(), reply.Data.end());
    return result;
}

int KyraxCommands::KyraxConfigWrite_Byte(NetworkConfiguration* configuration, int addr, int item,
                                         unsigned char value)
{
    return writeTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigWrite_UInt16(NetworkConfiguration* configuration, int addr, int item,
                                           unsigned short value)
{
    return writeTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigWrite_Int(NetworkConfiguration* configuration, int addr, int item, int value)
{
    return writeTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigWrite_UInt(NetworkConfiguration* configuration, int addr, int item,
                                         unsigned int value)
{
    return writeTyped(*this, configuration, addr, item, value);
}

int KyraxCommands::KyraxConfigWrite_Int64(NetworkConfiguration* configuration, int addr, int item, long value)
{
    return writeTyped(*this, configuration, addr, item, value);
}

// A value longer than 32 bytes makes KyraxConfigWrite throw. An empty string writes a count of 0.
int KyraxCommands::KyraxConfigWrite_String(NetworkConfiguration* configuration, int addr, int item,
                                           std::string value)
{
    return KyraxConfigWrite(configuration, addr, item, 0, reinterpret_cast<const unsigned char*>(value.data()),
                            int(value.size()))
        .Status;
}

} // namespace KyraxLibrary
