// The datagrams of the Ethernet interface modules' configuration protocol
// (UDP port 30718) and the reply of their identify command (TCP port 10001),
// built and parsed without any I/O. Replies are untrusted: every parser checks
// the length before it reads a byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace KyraxRegistration {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t ConfigurationPort = 30718;
constexpr std::uint16_t IdentifyPort = 10001;

// Query codes (byte 3 of a four-byte query) and the reply and write codes.
enum ConfigurationCode : std::uint8_t {
    DiscoveryQuery = 0xF6,
    AddressModeQuery = 0xF8,
    AddressModeReply = 0xF9,
    SetupQuery = 0xE0,
    SetupReply = 0xD0,
    ExtendedRecordQuery = 0xE7,
    ExtendedRecordWrite = 0xC7,
    SecondRecordQuery = 0xE3,
    SecondRecordWrite = 0xC3,
    SetupWriteAutomatic = 0xC0,
    SetupWriteStatic = 0xFD,
    ResetRecordCode = 0xFD,
};

constexpr std::size_t ExtendedRecordSize = 130;
constexpr std::size_t ResetRecordSize = 124;
constexpr std::size_t IdentifyReplySize = 34;

// 0x00, 0x01, 0x00, command.
Bytes configurationQuery(std::uint8_t command);

// "00-20-4A-01-02-03": two upper-case hexadecimal digits per byte.
std::string macText(const std::uint8_t* sixBytes);

// The MAC text of a discovery reply, or nothing when the reply is not one
// from an Ethernet interface module (byte 8 "X", byte 9 one of 1 2 4 5 9).
std::optional<std::string> discoveryReplyMac(const Bytes& reply);

// Whether the module obtains its address automatically, from an 0xF9 reply.
std::optional<bool> addressModeIsAutomatic(const Bytes& reply);

// What an 0xD0 setup record says about the module's address.
struct SetupRecord {
    bool isAuto = true;
    std::string ip;       // bytes 4 to 7
    int hostBits = 0;     // byte 10
    std::string gateway;  // bytes 16 to 19
};
std::optional<SetupRecord> parseSetupReply(const Bytes& reply);

// A module's address configuration as the tool keeps it per table row.
struct AddressRecord {
    std::string mode = "Failed";  // "Auto", "Static" or "Failed"
    bool isAuto = true;
    std::string ip;               // the static address; empty when automatic
    int subnetIndex = 0;
    std::string gateway;
};

// The new configuration to apply: DHCP, or a static address.
struct AddressChoice {
    bool dhcp = true;
    std::uint32_t ip = 0;       // host byte order
    int subnetIndex = 0;
    std::uint32_t gateway = 0;  // host byte order
};

// The write-backs of the apply sequence, made from the module's own records.
// Nothing when the reply cannot be written back.
std::optional<Bytes> extendedRecordWriteBack(Bytes reply);
std::optional<Bytes> secondRecordWriteBack(Bytes reply);
std::optional<Bytes> setupRecordWriteBack(Bytes reply, const AddressChoice& choice);

// The reset record with the first eight characters of a module-match pattern
// in bytes 116 to 123 (a character above 0xFF becomes 0).
Bytes resetRecord(const std::u32string& pattern);
// Each byte of a text as one character, as the module's identity reads.
std::u32string patternText(const std::string& text);
constexpr const char* BroadcastResetPattern = "E398???????";

// The identity in bytes 3 to 12 of a full identify reply; nothing when the
// reply is short.
std::optional<std::string> identityFromReply(const Bytes& reply);
constexpr const char* UnavailableIdentity = "Unavailable";

} // namespace KyraxRegistration
