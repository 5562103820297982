/*
 * Builds and parses the configuration protocol's datagrams as byte vectors, with no I/O. Queries
 * are four bytes; each parser checks the length, and where it matters the reply code, before it
 * reads. The write-back builders take the module's own reply by value, change its code and a few
 * fields, and return it to be sent back, so every field the tool does not set keeps the module's
 * value. Addresses are written and read most significant byte first.
 */
#include "kyraxregistration/ConfigurationDatagrams.h"

#include "kyraxregistration/Ipv4.h"
#include "kyraxregistration/SubnetMasks.h"

#include <cstdio>
#include <cstring>

namespace KyraxRegistration {

namespace {

// No bounds check: callers make sure bytes at to at + 3 exist, as the setup write-back does with
// its 23-byte minimum.
void putAddress(Bytes& record, std::size_t at, std::uint32_t address)
{
    record[at] = static_cast<std::uint8_t>(address >> 24);
    record[at + 1] = static_cast<std::uint8_t>(address >> 16);
    record[at + 2] = static_cast<std::uint8_t>(address >> 8);
    record[at + 3] = static_cast<std::uint8_t>(address);
}

// Bytes 16 to 19 (gateway) and 22 must be there to write a setup record back.
constexpr std::size_t SetupRecordMinimum = 23;

} // namespace

Bytes configurationQuery(std::uint8_t command)
{
    return {0x00, 0x01, 0x00, command};
}

std::string macText(const std::uint8_t* sixBytes)
{
    // Seventeen characters and the terminating NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", sixBytes[0], sixBytes[1], sixBytes[2],
                  sixBytes[3], sixBytes[4], sixBytes[5]);
    return text;
}

std::optional<std::string> discoveryReplyMac(const Bytes& reply)
{
    // The zero test is needed because strchr also finds the string's terminating NUL, so a byte 9
    // of 0 would otherwise pass.
    if (reply.size() <= 9 || reply[8] != 'X' || std::strchr("12459", reply[9]) == nullptr || reply[9] == 0)
        return std::nullopt;
    // A reply that passes the test but stops before the MAC lists the module
    // without one.
    if (reply.size() < 30)
        return std::string();
    // The MAC is bytes 24 to 29.
    return macText(reply.data() + 24);
}

std::optional<bool> addressModeIsAutomatic(const Bytes& reply)
{
    if (reply.size() <= 4 || reply[3] != AddressModeReply)
        return std::nullopt;
    // A byte 4 of zero means automatic; any other value means static.
    return reply[4] == 0;
}

std::optional<SetupRecord> parseSetupReply(const Bytes& reply)
{
    if (reply.size() <= 15 || reply[3] != SetupReply)
        return std::nullopt;
    SetupRecord record;
    // Byte 4 also starts the address, so a record whose address begins with 0 reads as automatic.
    record.isAuto = reply[4] == 0;
    record.ip = dottedQuad(reply.data() + 4);
    record.hostBits = reply[10];
    // A record of 16 to 19 bytes stops inside the gateway.
    if (reply.size() >= 20)
        record.gateway = dottedQuad(reply.data() + 16);
    return record;
}

std::optional<Bytes> extendedRecordWriteBack(Bytes reply)
{
    // Only a record of exactly 130 bytes is written back; any other length gives nothing.
    if (reply.size() != ExtendedRecordSize)
        return std::nullopt;
    reply[1] = 1;
    reply[3] = ExtendedRecordWrite;
    reply[4] = 0x00;
    reply[5] = 0x06;
    reply[6] = 1;
    return reply;
}

std::optional<Bytes> secondRecordWriteBack(Bytes reply)
{
    if (reply.size() < 3)
        return std::nullopt;
    reply[1] = 1;
    reply[2] = SecondRecordWrite;
    return reply;
}

std::optional<Bytes> setupRecordWriteBack(Bytes reply, const AddressChoice& choice)
{
    if (reply.size() < SetupRecordMinimum || reply[3] != SetupReply)
        return std::nullopt;
    // In the write-back, byte 1 is 0 for the setup record but 1 for the two other records.
    reply[1] = 0;
    if (choice.dhcp) {
        reply[3] = SetupWriteAutomatic;
        putAddress(reply, 4, 0);
        putAddress(reply, 16, 0);
        reply[10] = 0;
    } else {
        reply[3] = SetupWriteStatic;
        putAddress(reply, 4, choice.ip);
        putAddress(reply, 16, choice.gateway);
        // For example, index 17 gives 25 - 17 = 8 host bits; index 0 gives 0.
        reply[10] = static_cast<std::uint8_t>(hostBitsForSubnetIndex(choice.subnetIndex));
    }
    // A short record has no room for the last four bytes; what is there is cleared.
    for (std::size_t i = 92; i <= 95 && i < reply.size(); ++i)
        reply[i] = 0;
    reply[22] = 2;
    return reply;
}

Bytes resetRecord(const std::u32string& pattern)
{
    Bytes record(ResetRecordSize, 0);
    record[3] = ResetRecordCode;
    record[11] = 0x2D;
    record[20] = 0x4C;
    record[21] = 0x0B;
    record[22] = 0x02;
    record[24] = 0x11; // port 10001, low byte first
    record[25] = 0x27;
    record[32] = 0xC0;
    record[36] = 0x53;
    record[37] = 0x53;
    record[38] = 0xF7;
    record[39] = 0x10;
    record[68] = 0x4C;
    record[69] = 0x02;
    record[72] = 0x12; // port 10002, low byte first
    record[73] = 0x27;
    record[80] = 0xC0;
    // A pattern shorter than eight characters leaves the remaining bytes zero.
    for (std::size_t i = 0; i < 8 && i < pattern.size(); ++i)
        record[116 + i] = pattern[i] > 0xFF ? 0 : static_cast<std::uint8_t>(pattern[i]);
    return record;
}

std::u32string patternText(const std::string& text)
{
    std::u32string pattern;
    // Going through unsigned char maps every byte to 0 to 255, so resetRecord keeps bytes above
    // 0x7F instead of zeroing them.
    for (unsigned char c : text)
        pattern += static_cast<char32_t>(c);
    return pattern;
}

std::optional<std::string> identityFromReply(const Bytes& reply)
{
    if (reply.size() < IdentifyReplySize)
        return std::nullopt;
    // Ten characters, bytes 3 to 12; the remaining bytes of the 34 are not used.
    return std::string(reply.begin() + 3, reply.begin() + 13);
}

} // namespace KyraxRegistration
