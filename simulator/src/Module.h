// One module on a simulated bus: its identity records, its state, and the
// module command set dispatched by command byte. What differs between module
// kinds lives in a ModuleBehaviour (ModuleKinds.h).
#pragma once

#include "BufferedCollection.h"
#include "DifferenceCollection.h"
#include "ReadingGenerator.h"
#include "kyraxsim/Bench.h"
#include "kyraxsim/Simulator.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kyraxsim::detail {

using Bytes = std::vector<std::uint8_t>;

// Module error numbers sent as "!" n.
namespace moduleError {
constexpr std::uint8_t NoCommand = 0x03;
constexpr std::uint8_t MissedReading = 0x09;
constexpr std::uint8_t UnderRange = 0x12;
constexpr std::uint8_t OverRange = 0x13;
constexpr std::uint8_t BufferFull = 0x16;
constexpr std::uint8_t BufferEmptyStopped = 0x1B;
constexpr std::uint8_t DifferenceNotSet = 0x21;
constexpr std::uint8_t DifferenceWaiting = 0x22;
constexpr std::uint8_t DifferenceNotAvailable = 0x23;
constexpr std::uint8_t DifferenceRunning = 0x26;
constexpr std::uint8_t DifferenceNotAtHighResolution = 0x27;
constexpr std::uint8_t ArgumentNotValid = 0x3F;
constexpr std::uint8_t ModeNotValid = 0x40;
constexpr std::uint8_t AverageNotValid = 0x60;
constexpr std::uint8_t AverageChangeNotAllowed = 0x61;
constexpr std::uint8_t ResolutionNotValid = 0x62;
constexpr std::uint8_t ResolutionChangeNotAllowed = 0x63;
constexpr std::uint8_t ConfigDataLength = 0xD7;
constexpr std::uint8_t ConfigDataChecksum = 0xD8;
}  // namespace moduleError

// A module's answer: the bytes it puts on the bus, echo first. Empty means it
// stays silent.
struct Answer {
    Bytes data;
    int checksumIndex = -1;  // where a checksum field starts in data, if any
    int checksumSize = 0;
    std::string note{};      // what the module did, for the trace

    bool empty() const { return data.empty(); }
    static Answer refusal(std::uint8_t n) { return Answer{{0x21, n}}; }
};

class Module;

class ModuleBehaviour {
public:
    virtual ~ModuleBehaviour() = default;
    virtual ModuleKind kind() const = 0;
    // Type code, firmware, information fields, status word and configuration
    // items of a module of this kind when the bench leaves them out.
    virtual std::string typeCode() const = 0;
    virtual int firmwareVersion() const { return 150; }
    virtual InfoFields info() const = 0;
    virtual std::uint16_t statusWord() const { return 0x0800; }
    virtual std::map<int, Bytes> config() const { return {}; }
    virtual std::string deviceType() const = 0;
    // The device type the module gives in its identity now, when something
    // it did (an air gauge's reset) changed it from the bench's.
    virtual std::optional<std::string> currentDeviceType() const { return std::nullopt; }

    // Probe kinds take averaging and resolution; encoder kinds count with a
    // direction and a preset; digital I/O kinds keep the preset as outputs.
    virtual bool isProbe() const { return false; }
    virtual bool isEncoder() const { return false; }
    // Collections, as the kind offers them in its third generation: buffered
    // readings, buffered master, and which difference record the kind keeps
    // (1: "D", 16-bit readings; 2: "X", 32-bit counts; any generation).
    virtual bool buffers() const { return false; }
    virtual bool buffersAsMaster() const { return false; }
    virtual int differenceRecord() const { return 0; }

    // Set-mode codes of this kind: the module error number (0 = accepted), or
    // -1 when the code is not one of this kind's.
    virtual int setMode(Module&, int /*mode*/, int /*value*/) { return -1; }
    // A command this kind answers itself; nullopt leaves it to the common set.
    virtual std::optional<Answer> command(Module&, const Bytes& /*payload*/) { return std::nullopt; }
    virtual void control(Module&, int /*action*/, Clock::time_point /*now*/) {}
    virtual void configWritten(Module&, int /*item*/) {}
    // The reading the module reports, from the source's step.
    virtual ReadingStep reading(Module&, ReadingStep raw) { return raw; }
    virtual bool newReadingReady(const Module&) const { return true; }
};

std::unique_ptr<ModuleBehaviour> makeBehaviour(ModuleKind kind);
// The wireless connection module and the hand tools in its slots (kinds/Wireless.cpp).
std::unique_ptr<ModuleBehaviour> makeWirelessConnection();

// A module's generation, as a host tells it from get-info: the first does not
// answer it, the second sends an old-format information text or firmware
// below 150, the third sends a new-format text and firmware 150 or above.
enum class Generation { First, Second, Third };

class Module {
public:
    explicit Module(const ModuleSpec& spec, Clock::time_point start = Clock::now());

    // Addressed command for this module (address already matched).
    Answer command(const Bytes& payload, Clock::time_point now);
    // Broadcast command heard by this module; returns a note for the trace.
    std::string broadcast(const Bytes& payload, Clock::time_point now);

    // Bus-level pieces that the controller assembles.
    Answer pingAnswer() const;
    Answer notifyAnswer() const;
    Answer setAddress(int address);
    std::array<std::uint8_t, 4> burstEntry(Clock::time_point now);

    bool hears(Speed busSpeed) const { return present_ && state_.speed == busSpeed; }
    bool answers() const { return !state_.silent; }
    bool present() const { return present_; }
    int pingSlot() const { return pingSlot_; }
    const std::string& identity() const { return state_.identity; }
    int address() const { return state_.address; }
    ModuleKind kind() const { return behaviour_->kind(); }
    bool supports(Speed speed) const;
    Generation generation() const;
    // Buffered collections are a third-generation feature of the kinds that
    // have them.
    bool buffers() const { return behaviour_->buffers() && generation() == Generation::Third; }
    bool buffersAsMaster() const { return behaviour_->buffersAsMaster() && generation() == Generation::Third; }

    ModuleState state(Clock::time_point now) const;
    // Brings the clock-driven collections up to now (before a snapshot).
    void settle(Clock::time_point now);
    ModuleState& mutableState() { return state_; }
    const ModuleSpec& spec() const { return spec_; }
    // The module's bench entry with every value it left to the kind or the generation filled in.
    ModuleSpec effectiveSpec() const;
    std::map<int, Bytes>& config() { return config_; }
    const std::map<int, Bytes>& config() const { return config_; }

    void setReading(const ReadingSource& source, Clock::time_point now);
    void setPresent(bool present) { present_ = present; }
    void resetConfig();
    void setBufferCapacity(std::size_t readings) { buffered_.setCapacity(readings); }
    void forceBufferOverflow() { buffered_.forceOverflow(); }
    // Set-mode codes the module refuses, with the error number it sends.
    void refuseSetMode(int mode, std::uint8_t error);

    // Reading as reported, after direction, preset and resolution.
    ReadingStep takeReading(Clock::time_point now, bool advance);
    int resolutionFactor() const { return resolutionFactor_; }
    void setResolutionFactor(int factor);
    bool newFormat() const { return newFormat_; }
    std::string infoText() const;

    int readMode() const { return state_.readMode; }
    // One reading straight from the source, for a latch.
    ReadingStep sourceSample(Clock::time_point now) { return generator_.sample(now, true); }

    // Digital input sample latch.
    std::optional<ReadingStep> latched;
    bool latchedFresh = false;
    // Laser head answers still to go out with a wrong checksum.
    int headChecksumFaults = 0;

private:
    Answer identify() const;
    Answer getInfo() const;
    Answer setMode(const Bytes& p);
    Answer preset(const Bytes& p, Clock::time_point now);
    Answer readShort(Clock::time_point now);
    Answer readLong(Clock::time_point now);
    Answer refMark(Clock::time_point now);
    Answer status(Clock::time_point now);
    Answer memoryRead(const Bytes& p);
    Answer configRead(const Bytes& p);
    Answer configWrite(const Bytes& p);
    void refreshRefMark(Clock::time_point now);
    std::optional<int> bufferedSetMode(int mode, int value);
    std::string bufferedControl(int action, Clock::time_point now);
    Answer readBuffer(Clock::time_point now);
    Answer armDifference();
    Answer readDifference(std::uint8_t command) const;
    BufferedCollection::TakeReading readingTaker();
    void reset();
    // The kind's configuration items with the bench's over them.
    std::map<int, Bytes> initialConfig() const;

    ModuleSpec spec_;
    std::unique_ptr<ModuleBehaviour> behaviour_;
    ModuleState state_;
    ReadingGenerator generator_;
    std::map<int, Bytes> config_;
    std::vector<Speed> speeds_;
    std::string typeCode_;
    int firmware_;
    int infoStroke_;
    InfoFields info_;
    int baseResolutionFactor_ = 1;
    int resolutionFactor_ = 1;
    bool newFormat_ = true;
    int pingSlot_ = 0;
    bool present_ = true;
    std::int64_t presetOffset_ = 0;
    Clock::time_point refMarkStart_{};
    std::uint16_t statusWord_ = 0x0800;
    BufferedCollection buffered_;
    DifferenceCollection difference_;
    std::map<int, std::uint8_t> refusedModes_;
};

}  // namespace kyraxsim::detail
