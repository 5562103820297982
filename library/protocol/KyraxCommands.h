// The module command set: one operation per module command, each building the
// payload, exchanging it through the network's transport and unpacking the
// answer into a small record. The class holds no state. Operations report
// every device or transport failure in the returned record; the only
// exceptions are the std::runtime_error refusals of over-long data or text
// (configuration write, pipe send, pass-through send) and the two answers the
// configuration-memory layer cannot survive (a pipe answer with a wrong
// checksum, a pass-through answer claiming more than 128 characters).
//
// Statuses: 0 success; 1 to 255 a controller status, 255 (Timeout) also for
// an answer that is missing, short or malformed; 253 (Checksum) a wrong
// checksum; 0x2100 | n a module's refusal "!" n; 0x05 for a network without
// a transport. An argument that cannot be sent gives 0x0B
// (BAD_MODULE_ADDRESS: an address outside 0 to 255), 0x19
// (BAD_PARAMETER_COMBINATION: a memory count outside 1 to 65534) or 0x20
// (TOO_MANY_READINGS_REQUESTED: a readburst count outside 1 to 255), and
// nothing goes on the wire.
#pragma once

#include "KyraxEnumerations.h"
#include "NetworkConfiguration.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace KyraxLibrary {

// Mode codes of the set-mode command.
enum class eSetModeMode : std::int32_t {
    Normal = 0,
    BufferedSync = 11,
    BufferedSample = 21,
    SpeedLow = 40,
    SpeedHigh = 41,
    SpeedUltraHigh = 42,
    ProbeAveraging = 50,
    ProbeResolution = 51,
    DynamicRate1K = 60,
    DynamicRate2K = 61,
    DynamicRate4K = 62,
    DynamicModuleCount = 63,
    DynamicMasterHigh = 64,
    DynamicMasterLow = 65,
    DynamicMasterSetting = 66,
    DynamicMasterFlag = 67,
    EncoderInterfaceType = 70,
    QuadratureMode = 71,
    ReferenceAction = 75,
    DynamicInstant = 76,
    BufferedTxSample = 77,
    DynamicHoldOff = 78,
    DynamicResetPreset = 79,
    DigitalInputReadMode = 90,
    LaserBeamOn = 110,
    DebounceTime = 120,
};

// Actions of the broadcast control command.
enum class eKyraxControlAction : std::int32_t {
    BufferedEnd = 0,
    BufferedStart = 1,
    BufferedStop = 2,
    BufferedSample = 3,
    SpeedChange = 10,
    DynamicStop = 21,
    DigitalInputSample = 30,
};

// Status (0 on success, else the exchange's status) and one answer value.
struct KyraxStatusValue {
    int Status = 255;
    int Value = 0;
};

// Status says whether the exchange worked, Error whether the module accepted
// the command (0, 255, or 0x2100 | n for its refusal "!" n).
struct KyraxStatusErrorValue {
    int Status = 255;
    int Error = 255;
    int Value = 0;
};

// A module's 10-character identity text (notify, probe identity).
struct KyraxIdentityText {
    int Status = 255;
    std::array<char, 10> IdentityText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    std::string Identity() const;
};

// Answer to a ping of one slot: the identity of an unaddressed module and the
// check word that, added to the identity bytes, proves the answer intact.
struct KyraxPingReply {
    int Status = 255;
    std::array<char, 10> IdentityText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Sent high byte first (answer byte 11 is the high byte).
    std::uint16_t CheckWord = 0;

    std::string Identity() const;
    // True when the check word plus the ten identity bytes, each taken as a
    // signed 8-bit number, comes to 0xFFFF in 16-bit arithmetic.
    bool CheckPasses() const;
};

// Answer to identify: the same three texts as a controller's identity, then
// the stroke word.
struct KyraxModuleIdentity {
    int Status = 255;
    std::array<char, 10> IdentityText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 12> DeviceTypeText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 5> VersionText{' ', ' ', ' ', ' ', ' '};
    std::uint32_t Stroke = 0;

    std::string Identity() const;
    std::string DeviceType() const;
    std::string Version() const;
};

// Answer to get-info. Numbers stay 0 and texts spaces where the answer does
// not reach, so a silent module gives a blank record.
struct KyraxModuleInfo {
    int Status = 255;
    // The 4-character type code as a word, first character in the low byte.
    std::uint32_t TypeCode = 0;
    std::uint32_t FirmwareVersion = 0;
    std::uint32_t Stroke = 0;
    std::array<char, 16> FirstText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::array<char, 16> SecondText{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

    // The type code as text, cut at the first zero byte.
    std::string TypeText() const;
    // The two texts in order: the 32-character information text.
    std::string InfoText() const;
};

// Answer to a readburst: 4 bytes per module in address order (reading in
// bytes 0-2, the module's error number in byte 3), without the echo byte.
struct KyraxBurstReply {
    int Status = 255;
    std::vector<unsigned char> Data;
    int Length = 0;
};

// Answer to the first difference read. Minimum and Maximum are the raw
// unsigned 16-bit readings, Sum a 40-bit sum, Count a 24-bit reading count.
struct KyraxDifference1Reply {
    int Status = 255;
    int Error = 255;
    int Minimum = 0;
    int Maximum = 0;
    std::uint64_t Sum = 0;
    std::uint32_t Count = 0;
};

// Answer to the second difference read: minimum and maximum in counts.
struct KyraxDifference2Reply {
    int Status = 255;
    int Error = 255;
    int Minimum = 0;
    int Maximum = 0;
};

// Configuration item contents: Count valid bytes (at most 32).
struct KyraxConfigReadReply {
    int Status = 255;
    std::vector<unsigned char> Data;
    int Count = 0;
};

// Status and a text (configuration string, pass-through answer).
struct KyraxStatusText {
    int Status = 255;
    std::string Text;
};

// A 32-byte pipe block: Count is the module's byte 1, passed on unchanged.
struct KyraxPipeBlock {
    int Status = 255;
    int Count = 0;
    std::array<unsigned char, 32> Data{};
};

// Raw memory bytes, the echo byte first.
struct KyraxMemoryReply {
    int Status = 255;
    std::vector<unsigned char> Bytes;
};

// One reading of the third format.
struct KyraxRead3Reading {
    // 0, 253 (Checksum) or 0x2100 + the module's error byte.
    int Error = 0;
    // The reading with seven implied decimal places.
    int Counts = 0;
    double Value = 0.0;
    // Bytes 5, 6 and 7 of the reading's record, passed on unchanged.
    int Byte5 = 0;
    int Byte6 = 0;
    int Byte7 = 0;
};

struct KyraxRead3Reply {
    int Status = 255;
    // Answer bytes 2-3 and 4, passed on unchanged.
    int Word = 0;
    int Byte = 0;
    std::vector<KyraxRead3Reading> Readings;
};

// A module's buffered readings.
struct KyraxReadBuffered1Reply {
    int Status = 255;
    int Error = 0;
    int Count = 0;
    std::vector<std::int16_t> Readings;
};

class KyraxCommands {
public:
    // ---- Addressing and identity -------------------------------------------------

    // Gives the module whose identity is the first 10 characters of
    // `identity` (blank-padded when shorter) the bus address `address`;
    // waits 70 ms before the answer. Value: answer byte 1.
    KyraxStatusValue KyraxSetAddr(NetworkConfiguration* configuration, std::string identity, int address);
    // Waits for a module that announces itself; its identity on success.
    KyraxIdentityText KyraxNotify(NetworkConfiguration* configuration);
    KyraxModuleIdentity KyraxIdentify(NetworkConfiguration* configuration, int addr);
    KyraxIdentityText KyraxGetProbeID(NetworkConfiguration* configuration, int addr);
    KyraxModuleInfo KyraxGetInfo(NetworkConfiguration* configuration, int addr);
    // Asks the unaddressed modules of ping slot `addr` (0 to 31) to answer.
    KyraxPingReply Ping(NetworkConfiguration* configuration, unsigned char addr);

    // ---- Readings -----------------------------------------------------------------

    // Value: the unsigned 16-bit reading.
    KyraxStatusErrorValue KyraxRead1(NetworkConfiguration* configuration, int addr);
    // Value: the 32-bit reading.
    KyraxStatusErrorValue KyraxRead2(NetworkConfiguration* configuration, int addr);
    // One reading from each of the modules at addresses 1 to count (1 to 255).
    KyraxBurstReply Readburst(NetworkConfiguration* configuration, int count);

    // ---- Settings -----------------------------------------------------------------

    // Value: the module's acknowledgement byte.
    KyraxStatusErrorValue KyraxPreset(NetworkConfiguration* configuration, int addr, unsigned int value);
    // "V", addr, mode (16-bit), value (16-bit); the value is answer byte 1.
    KyraxStatusValue KyraxSetMode(NetworkConfiguration* configuration, int addr, eSetModeMode mode, int value);
    // Broadcast "W", 0x00, action; nothing is read.
    void KyraxControl(NetworkConfiguration* configuration, eKyraxControlAction action);
    // Takes the module's address away; 500 ms for it to settle after a good answer.
    KyraxStatusValue KyraxClr(NetworkConfiguration* configuration, int addr);
    // Broadcast "R", 0x00, then 500 ms for the modules to reset.
    void KyraxRst(NetworkConfiguration* configuration);
    // Broadcast: clears the line terminations, then 50 ms for the modules.
    void KyraxClearTCon(NetworkConfiguration* configuration);
    KyraxStatusValue KyraxDirection(NetworkConfiguration* configuration, int addr);
    KyraxStatusErrorValue KyraxRefMark(NetworkConfiguration* configuration, int addr);
    // Value: the module's 16-bit status word; Error: its error number as a code.
    KyraxStatusErrorValue KyraxGetStatus(NetworkConfiguration* configuration, int addr);

    // ---- Difference mode ------------------------------------------------------------

    KyraxStatusErrorValue KyraxDifference(NetworkConfiguration* configuration, int addr);
    void KyraxStartDiff(NetworkConfiguration* configuration);
    void KyraxStopDiff(NetworkConfiguration* configuration);
    KyraxDifference1Reply KyraxReadDiff1(NetworkConfiguration* configuration, int addr);
    KyraxDifference2Reply KyraxReadDiff2(NetworkConfiguration* configuration, int addr);

    // ---- Configuration memory --------------------------------------------------------

    KyraxConfigReadReply KyraxConfigRead(NetworkConfiguration* configuration, int addr, int item, int offset);
    // Throws std::runtime_error "KyraxConfigWrite data bytes exceeded" above
    // 32 bytes (nothing is sent). Value: answer byte 1.
    KyraxStatusValue KyraxConfigWrite(NetworkConfiguration* configuration, int addr, int item, int offset,
                                      const unsigned char* data, int count);

    // Typed accessors at offset 0. Reads return the status and store the
    // little-endian value, or 0 when the read failed; an item shorter than
    // the type gives 0x21D7 (KYRAX_WCM_CONFIG_DATA_LENGTH) and 0. Writes
    // return the status of KyraxConfigWrite.
    int KyraxConfigRead_Byte(NetworkConfiguration* configuration, int addr, int item, unsigned char& value);
    int KyraxConfigRead_UInt16(NetworkConfiguration* configuration, int addr, int item, unsigned short& value);
    int KyraxConfigRead_Int(NetworkConfiguration* configuration, int addr, int item, int& value);
    int KyraxConfigRead_UInt(NetworkConfiguration* configuration, int addr, int item, unsigned int& value);
    int KyraxConfigRead_Int64(NetworkConfiguration* configuration, int addr, int item, long& value);
    // The text is the item's Count bytes as they are.
    KyraxStatusText KyraxConfigRead_String(NetworkConfiguration* configuration, int addr, int item);
    int KyraxConfigWrite_Byte(NetworkConfiguration* configuration, int addr, int item, unsigned char value);
    int KyraxConfigWrite_UInt16(NetworkConfiguration* configuration, int addr, int item, unsigned short value);
    int KyraxConfigWrite_Int(NetworkConfiguration* configuration, int addr, int item, int value);
    int KyraxConfigWrite_UInt(NetworkConfiguration* configuration, int addr, int item, unsigned int value);
    int KyraxConfigWrite_Int64(NetworkConfiguration* configuration, int addr, int item, long value);
    // Throws like KyraxConfigWrite for a text above 32 characters.
    int KyraxConfigWrite_String(NetworkConfiguration* configuration, int addr, int item, std::string value);

    // ---- Pipes, pass-through, memory ------------------------------------------------

    // Throws std::runtime_error "Payload Length Too Long" above 32 bytes.
    KyraxStatusValue KyraxPipeSend32(NetworkConfiguration* configuration, int addr, const unsigned char* data,
                                     int count);
    // Throws std::runtime_error "Checksum incorrect." for a complete answer
    // with a wrong checksum; an incomplete answer gives 0x21F9.
    KyraxPipeBlock KyraxPipeReceive32(NetworkConfiguration* configuration, int addr);
    // Sends a text command to the device on `channel` behind the module.
    // Throws std::runtime_error "Command cannot be > 128 characters".
    KyraxStatusValue KyraxPassThroughTx(NetworkConfiguration* configuration, int addr, int channel,
                                        std::string text);
    // The device's answer text, as long as the module's length byte says
    // (empty while the device has not answered). Throws std::runtime_error
    // "Kyrax passthrough reply too long" for a length above 128.
    KyraxStatusText KyraxPassThroughRx(NetworkConfiguration* configuration, int addr, int channel);
    // Reads `count` (1 to 65534) bytes of module memory from `address`.
    KyraxMemoryReply KyraxReadMemory(NetworkConfiguration* configuration, int addr, int address, int count);

    // ---- Third reading format and buffered readings ---------------------------------

    KyraxRead3Reply KyraxRead3(NetworkConfiguration* configuration, int addr, int channel, eRead3_ControlCode code,
                               int parameter, eRead3_UOM unit);
    KyraxReadBuffered1Reply KyraxReadBuffered1(NetworkConfiguration* configuration, int addr);
};

} // namespace KyraxLibrary
