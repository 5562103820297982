// A digital I/O module knows nothing of which of its pins the host calls
// outputs: it takes the preset word as the levels to drive (bit clear: pin
// pulled low) and reports the pins' levels as its reading. An input that
// the module drives low therefore reads low.
//
// The second generation keeps four 16-bit configuration items: debounce time
// (also set by mode 120), output driver (0 NPN, 1 PNP, 2 TTL), output polarity
// and input polarity; a set polarity bit inverts that pin. Its reading holds
// the six inputs in bits 0 to 5, and as dynamic master it takes the trigger
// count (modes 65 and 64), the module count (66), the custom-rate flag (67),
// the trigger action (75: only 0, instant), the hold-off (78: only 0) and
// TxSync (76); a non-zero TxSync arms it, and the end-of-stream control
// (action 21) disarms it.
#include "DigitalIO.h"

namespace kyraxsim::detail {

namespace {

namespace item {
constexpr int Debounce = 0;
constexpr int OutputMode = 1;
constexpr int OutPolarity = 2;
constexpr int InPolarity = 3;
}  // namespace item

namespace mode {
constexpr int TriggersHigh = 64;
constexpr int TriggersLow = 65;
constexpr int ModuleCount = 66;
constexpr int CustomRate = 67;
constexpr int TriggerAction = 75;
constexpr int TxSync = 76;
constexpr int HoldOff = 78;
constexpr int Debounce = 120;
}  // namespace mode

constexpr int EndDynamicAction = 21;
constexpr int BufferedMasterAction = 5;
constexpr std::uint32_t FirstGenerationPins = 0xFF;
constexpr std::uint32_t SecondGenerationInputs = 0x3F;
constexpr int LastOutputMode = 2;

Bytes word(int value)
{
    return Bytes{static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

int wordOf(const std::map<int, Bytes>& config, int itemNumber)
{
    const auto found = config.find(itemNumber);
    if (found == config.end() || found->second.size() < 2) {
        return 0;
    }
    return found->second[0] | found->second[1] << 8;
}

bool knownDebounce(int ms) { return ms == 0 || ms == 5 || ms == 10 || ms == 25 || ms == 50; }

class DigitalIO : public ModuleBehaviour {
public:
    explicit DigitalIO(bool second) : second_(second) {}
    ModuleKind kind() const override { return second_ ? ModuleKind::DIO2 : ModuleKind::DIOM; }
    std::string typeCode() const override { return second_ ? "DIO2" : "DIOM"; }
    std::string deviceType() const override { return second_ ? "DIO2/10" : "DIOM/8"; }
    int firmwareVersion() const override { return second_ ? 150 : 120; }
    bool buffers() const override { return true; }
    bool buffersAsMaster() const override { return second_; }
    InfoFields info() const override
    {
        InfoFields f;
        f.units = "";
        f.countsPerUnit = 1;
        f.offset = 0;
        f.formatCode = 6;
        f.readFormat = 1;
        return f;
    }
    std::map<int, Bytes> config() const override
    {
        if (!second_) {
            return {};
        }
        return {{item::Debounce, word(0)}, {item::OutputMode, word(0)}, {item::OutPolarity, word(0)},
                {item::InPolarity, word(0)}};
    }

    int setMode(Module& m, int code, int value) override
    {
        ModuleState& s = m.mutableState();
        if (code == mode::Debounce) {
            if (!knownDebounce(value)) {
                return moduleError::ArgumentNotValid;
            }
            s.debounceMs = value;
            if (second_) {
                m.config()[item::Debounce] = word(value);
            }
            return 0;
        }
        if (!second_ || m.generation() != Generation::Third) {
            return -1;
        }
        switch (code) {
        case mode::TriggersHigh:
            s.dynamicMasterTriggers = (s.dynamicMasterTriggers & 0xFFFFu) | static_cast<std::uint32_t>(value) << 16;
            return 0;
        case mode::TriggersLow:
            s.dynamicMasterTriggers = (s.dynamicMasterTriggers & 0xFFFF0000u) | static_cast<std::uint32_t>(value);
            return 0;
        case mode::ModuleCount:
            s.dynamicMasterModules = value;
            return 0;
        case mode::CustomRate:
            if (value > 1) {
                return moduleError::ArgumentNotValid;
            }
            s.dynamicMasterCustom = value == 1;
            return 0;
        case mode::TriggerAction:
            // The instant trigger, or 5 which (with a TxSample) makes it the
            // buffered master; this kind has no counter to reset or preset on
            // a trigger.
            return value == 0 || value == BufferedMasterAction ? 0 : moduleError::ArgumentNotValid;
        case mode::HoldOff:
            return value == 0 ? 0 : moduleError::ArgumentNotValid;
        case mode::TxSync:
            s.dynamicMasterTxSync = static_cast<std::int16_t>(value);
            s.dynamicMasterArmed = value != 0 && s.dynamicMasterModules > 0;
            return 0;
        default:
            return -1;
        }
    }

    void control(Module& m, int action, Clock::time_point) override
    {
        if (action == EndDynamicAction) {
            m.mutableState().dynamicMasterArmed = false;
        }
    }

    void configWritten(Module& m, int itemNumber) override
    {
        // Values the module cannot use fall back to their defaults, as the
        // module's own firmware does when it starts.
        std::map<int, Bytes>& config = m.config();
        if (itemNumber == item::Debounce) {
            const int ms = wordOf(config, item::Debounce);
            m.mutableState().debounceMs = knownDebounce(ms) ? ms : 0;
            config[item::Debounce] = word(m.mutableState().debounceMs);
        } else if (itemNumber == item::OutputMode && wordOf(config, item::OutputMode) > LastOutputMode) {
            config[item::OutputMode] = word(0);
        }
    }

    ReadingStep reading(Module& m, ReadingStep raw) override
    {
        if (raw.kind != ReadingStep::Kind::Value) {
            return raw;
        }
        const ModuleState& s = m.mutableState();
        if (second_) {
            const auto inverted = static_cast<std::uint32_t>(wordOf(m.config(), item::InPolarity));
            raw.value = static_cast<std::int64_t>((static_cast<std::uint32_t>(raw.value) ^ inverted) &
                                                  SecondGenerationInputs);
            return raw;
        }
        // Until a preset arrives no pin is driven: every pin reads its input.
        const std::uint32_t driven = s.presetReceived ? s.lastPreset & FirstGenerationPins : FirstGenerationPins;
        raw.value = static_cast<std::int64_t>(static_cast<std::uint32_t>(raw.value) & driven);
        return raw;
    }

private:
    bool second_;
};

}  // namespace

std::unique_ptr<ModuleBehaviour> makeDigitalIO(bool secondGeneration)
{
    return std::make_unique<DigitalIO>(secondGeneration);
}

}  // namespace kyraxsim::detail
