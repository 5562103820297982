// A bench: the interface controllers the simulator serves and the modules on
// each controller's bus. Built in code, read from a JSON file, or taken from
// defaultBench().
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kyraxsim {

// Network speed codes as they travel in the controller speed command.
enum class Speed : int { Low = 0, High = 5, UltraHigh = 6 };

enum class ControllerKind { RS232, Ethernet, Wireless, Usb };

// The module kinds the host library knows. Each kind brings its own defaults
// (type code, information fields, configuration items) and command handling.
enum class ModuleKind { DP, DIM, LE, EIM, LEIM, DIOM, DIO2, AGM, AIM, LT, LTH, LTA, WCM };

// One step of a scripted reading source.
struct ReadingStep {
    enum class Kind { Value, UnderRange, OverRange, ModuleError };
    Kind kind = Kind::Value;
    std::int32_t value = 0;    // counts, for Value
    std::uint8_t error = 0;    // module error number n ("!" n), for ModuleError

    static ReadingStep counts(std::int32_t v) { return {Kind::Value, v, 0}; }
    static ReadingStep underRange() { return {Kind::UnderRange, 0, 0}; }
    static ReadingStep overRange() { return {Kind::OverRange, 0, 0}; }
    static ReadingStep moduleError(std::uint8_t n) { return {Kind::ModuleError, 0, n}; }
};

// Where a module's readings come from. Counts are given at the resolution the
// module starts with; a resolution change scales them.
//   Constant: center.
//   Ramp:     sawtooth from center - amplitude to center + amplitude over period.
//   Sine:     center + amplitude * sin(2 pi t / period).
//   Noise:    center plus the noise term only.
//   Script:   the steps in order, one per reading taken; the last one repeats
//             unless loop is set.
// Every kind but Script adds uniform noise in [-noise, +noise] drawn from a
// generator seeded with seed. Ramp and sine run on time since start unless
// perReading is set, in which case t advances by 1 s per reading taken.
struct ReadingSource {
    enum class Kind { Constant, Ramp, Sine, Noise, Script };
    Kind kind = Kind::Constant;
    double center = 0.0;
    double amplitude = 0.0;
    double periodSeconds = 10.0;
    double noise = 0.0;
    std::uint32_t seed = 1;
    bool perReading = false;
    std::vector<ReadingStep> script;
    bool loop = false;

    static ReadingSource constant(double counts);
    static ReadingSource sine(double center, double amplitude, double periodSeconds, double noise = 0.0,
                              std::uint32_t seed = 1);
    static ReadingSource ramp(double center, double amplitude, double periodSeconds, double noise = 0.0,
                              std::uint32_t seed = 1);
    static ReadingSource noisy(double center, double noise, std::uint32_t seed);
    static ReadingSource scripted(std::vector<ReadingStep> steps, bool loop = false);
};

// The fields from which a module's 32-character information text is derived
// when the bench does not give the text itself.
struct InfoFields {
    bool newFormat = true;         // false: the text ends in "00" (old format)
    std::string units = "mm";      // columns 1-6
    double countsPerUnit = 1.0;    // columns 7-14
    double offset = 0.0;           // columns 15-20
    int formatCode = 3;            // column 21
    int readFormat = 2;            // column 22 (1: first read command, 0/2: second)
    int subType = 0;               // column 24 (digit A)
    int variant = 0;               // column 25 (digit B)
    int extra = 0;                 // columns 28-29
    int resolutionFactor = 1;      // columns 30-31 (1, 4 or 16)
};

// A wireless hand tool paired with a wireless connection module (WCM).
// Its channels read centre + channel number + a sine of the given amplitude
// and period, phase-shifted per channel, in the tool's unit.
struct HandToolSpec {
    int slot = 0;                      // pairing slot, 0 to 5
    int type = 1;                      // 1 WHT, 2 WHT_M, 3 WMM_A (the keyword or the ">>>" dialect)
    std::string name;                  // up to 20 characters
    std::string identity;              // 10 characters
    int channels = 1;                  // 1 to 12
    int battery = 80;                  // percent
    int status = 3;                    // 1 not connected, 2 connecting, 3 connected
    double center = 10.0;
    double amplitude = 0.5;
    double periodSeconds = 10.0;
    int configModeDelayMs = 50;        // time to enter configuration mode; < 0: never enters it
    int connectAfterMs = 0;            // not connected until this long after the module first answers
    // How the module takes text commands for the tool: answered, passed on
    // but never answered, or refused outright.
    enum class TextCommands { Answered, Unanswered, Refused };
    TextCommands textCommands = TextCommands::Answered;
};

struct ModuleSpec {
    ModuleKind kind = ModuleKind::DP;
    std::string identity;              // 10 characters, padded with blanks
    std::string deviceType;            // 12 characters (identify)
    std::string version;               // 5 characters (identify)
    int stroke = 0;                    // identify word
    std::string probeId;               // answer of the probe identity command; identity when empty
    std::string typeCode;              // 4 characters; the kind's code when empty
    bool answersGetInfo = true;        // false: a first-generation probe, silent to get-info
    int firmwareVersion = -1;          // get-info version word; the kind's default when < 0
    int infoStroke = -1;               // get-info stroke word; the identify stroke when < 0
    std::optional<std::string> infoText;   // the 32-character text as given
    std::optional<InfoFields> info;        // or the fields it is derived from (kind defaults otherwise)
    ReadingSource reading;
    int address = 0;                   // bus address at power-up (0: none, found by ping/notify)
    int pingSlot = -1;                 // 0..31; derived from the identity when < 0
    std::vector<Speed> speeds;         // speeds the module can run at; by generation when empty
    int refMarkDelayMs = 500;          // reference mark seen this long after the search starts
    std::uint16_t statusWord = 0;      // get-status word; the kind's default when 0
    int averaging = 16;                // averaging the module reports in memory
    std::map<int, std::vector<std::uint8_t>> config;  // configuration items, over the kind's defaults
    bool notifyAtStart = false;        // announces itself to the first notify
    std::size_t bufferCapacity = 4096; // readings a buffered collection keeps
    // WCM only: the tools in its slots, and how long a restart (a scan of the
    // slots) takes.
    std::vector<HandToolSpec> handTools;
    int scanDurationSeconds = 2;
};

struct ControllerSpec {
    std::string name;
    ControllerKind kind = ControllerKind::Ethernet;
    // Ethernet, and wireless over TCP: IPv4 address and port (0 = ephemeral).
    std::string address = "127.0.0.1";
    int port = 0;
    // Wireless: serve on this Unix socket instead of TCP. USB: the socket of
    // the simulated FTDI bridge (always a Unix socket). A unique path in the
    // temporary directory is chosen when unixSocket is unset (USB) or empty.
    std::optional<std::string> unixSocket;
    // USB only: the product description the bridge reports; the device
    // list adds " A" or " B" for the interface.
    std::string usbDescription = "Marventis USBIM";
    // RS232 only: symlink to the pseudo-terminal's slave, and the line rate
    // written into settings files.
    std::string link;
    int baud = 115200;
    std::vector<int> baudIndexes = {0, 2, 3, 4, 5, 6, 7, 8};  // accepted in the speed command

    std::string identity;               // 10 characters
    std::string deviceType;             // 12 characters
    std::string version;                // 5 characters
    int stroke = 0;
    std::string typeCode = "ETH2";      // "232I", "485I", "ETHI", "ETH2", "USB2"
    int versionWord = 200;
    std::string moduleLimitText;        // first get-info text, e.g. "L31"; none when empty
    std::string infoText2;              // second get-info text
    std::vector<Speed> speeds = {Speed::Low, Speed::High, Speed::UltraHigh};

    std::vector<std::uint8_t> trailer;  // after each Ethernet answer; "\r\n" when empty
    std::uint8_t noAnswerStatus = 0x09; // status sent when no module answers
    int notifyWaitMs = 300;             // how long a notify waits for an announcement
    bool busTiming = false;             // delay answers by their time on the module bus
    std::size_t traceLimit = 100000;    // frames kept in the trace
    bool sequenceReadings = false;      // dynamic readings follow the sequence formula (README)

    std::vector<ModuleSpec> modules;
};

struct Bench {
    std::vector<ControllerSpec> controllers;
};

// The bench the demo and the documentation use: an "ETH2" controller at
// 127.0.0.2:10001, an "ETHI" controller at 127.0.0.3:10001 and a "232I" on a
// pseudo-terminal, with every module kind and moving readings.
Bench defaultBench();

// The bench as the simulator serves it: every value left to the module kind,
// the generation or the controller kind (type code, firmware, information
// fields, ping slot, speeds, configuration items, trailer ...) filled in.
Bench effectiveBench(const Bench& bench);

// Reading and writing the JSON form (described in simulator/README.md).
// Errors throw std::runtime_error naming the file or the offending member.
// The written form holds the effective values, so it reads back to a bench
// that behaves the same.
Bench loadBench(const std::string& path);
Bench parseBench(const std::string& jsonText);
std::string benchToJson(const Bench& bench);

// Text forms used by the JSON and the control commands.
std::string speedName(Speed speed);
std::optional<Speed> speedFromName(const std::string& name);
std::string moduleKindName(ModuleKind kind);
std::optional<ModuleKind> moduleKindFromName(const std::string& name);
std::string controllerKindName(ControllerKind kind);
std::optional<ControllerKind> controllerKindFromName(const std::string& name);

}  // namespace kyraxsim
