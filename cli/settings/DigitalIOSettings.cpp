// The digital I/O modules: per pin its configuration (first generation only,
// where the host chooses) and, for an output, the level it drives; the input
// debounce; and on the second generation the output driver and the
// polarity masks. Pins are numbered from 0 as the module numbers them.
#include "SettingDefinition.h"

namespace kyrax::settings {

using namespace KyraxLibrary;

namespace {

// The accepted-values text shared by every pin's output-level setting, used in the error when a
// value is refused.
constexpr const char* Levels = "low or high (or 0, 1)";
// An input pin has no output level to show.
constexpr const char* NotAnOutput = "-";

// Builds a per-pin key from the pin number and a suffix: pin 3 with "output" gives "pin3_output".
std::string pinKey(int pin, const char* what) { return "pin" + std::to_string(pin) + "_" + what; }

// Each helper casts by reference, so a module of another type makes the cast throw std::bad_cast
// rather than return null.
KyraxModuleDIOMBase& digitalIO(KyraxModule& m) { return dynamic_cast<KyraxModuleDIOMBase&>(m); }
KyraxModuleDIOM& firstGeneration(KyraxModule& m) { return dynamic_cast<KyraxModuleDIOM&>(m); }
KyraxModuleDIOM2& secondGeneration(KyraxModule& m) { return dynamic_cast<KyraxModuleDIOM2&>(m); }

// Appends the setting that reads and drives one pin's output level; first-generation modules get
// it for every pin, second-generation modules only for output pins.
void addOutputLevel(int pin, SettingList& list)
{
    list.push_back({pinKey(pin, "output"), Levels,
                    [pin](KyraxModule& m) -> std::string {
                        // The configuration is read at each read, not when the list is built, so a
                        // first-generation pin switched to input then shows "-" instead of a
                        // level.
                        if (digitalIO(m).PinConfig(pin) != eDiomIoPinConfig::output)
                            return NotAnOutput;
                        return eDiomIoPinState_ToString(digitalIO(m).OutputPinState(pin));
                    },
                    [pin](KyraxModule& m, const std::string& value) {
                        // The text may be a level name or its number; parseEnumeration throws
                        // InvalidValue for anything else before the module is touched.
                        digitalIO(m).setOutputPinState(
                            pin, parseEnumeration(value, eDiomIoPinState_FromString, eDiomIoPinState_ToString));
                    }});
}

// A 16-bit mask written in decimal.
unsigned short parseMask(const std::string& text)
{
    // parseWhole throws InvalidValue on text that is not a decimal whole number, so only the range
    // is checked here.
    const int value = parseWhole(text);
    // The range is 0 to 65535: "65535" passes as 0xFFFF, while "65536" and "-1" are refused.
    if (value < 0 || value > 0xFFFF)
        throw InvalidValue{};
    return static_cast<unsigned short>(value);
}

} // namespace

// Appends nothing unless the module derives from the shared digital I/O base. The order is per-pin
// settings, then debounce, then the second-generation-only settings.
void addDigitalIOSettings(KyraxModule& module, SettingList& list)
{
    auto* pins = dynamic_cast<KyraxModuleDIOMBase*>(&module);
    if (pins == nullptr)
        return;
    // Selects the generation: the host chooses pin configurations only on the first generation, so
    // only it gets a writable config setting per pin.
    const bool first = dynamic_cast<KyraxModuleDIOM*>(&module) != nullptr;
    if (first) {
        // Each pin gets its config setting immediately followed by its output-level setting,
        // giving keys like pin0_config, pin0_output, pin1_config.
        for (int pin = 0; pin < pins->PinCount(); ++pin) {
            list.push_back({pinKey(pin, "config"), "input or output (or 1, 0)",
                            [pin](KyraxModule& m) { return eDiomIoPinConfig_ToString(digitalIO(m).PinConfig(pin)); },
                            [pin](KyraxModule& m, const std::string& value) {
                                firstGeneration(m).setPinConfig(pin, parseEnumeration(value, eDiomIoPinConfig_FromString,
                                                                                      eDiomIoPinConfig_ToString));
                            }});
            // This is added for every pin, whatever its configuration, because the host can change
            // the configuration later.
            addOutputLevel(pin, list);
        }
    } else {
        // Configurations are read once, while the list is built, so only pins that are outputs at
        // that moment get an output-level setting here.
        for (int pin = 0; pin < pins->PinCount(); ++pin)
            if (pins->PinConfig(pin) == eDiomIoPinConfig::output)
                addOutputLevel(pin, list);
    }
    // Debounce applies to both generations and goes through the shared base.
    list.push_back({"debounce", "None, Time5ms, Time10ms, Time25ms or Time50ms (or 0, 5, 10, 25, 50)",
                    [](KyraxModule& m) { return eDiomInputDebounceTime_ToString(digitalIO(m).DebounceTime()); },
                    [](KyraxModule& m, const std::string& value) {
                        digitalIO(m).setDebounceTime(parseEnumeration(value, eDiomInputDebounceTime_FromString,
                                                                      eDiomInputDebounceTime_ToString));
                    }});
    // Returns before the second-generation settings, whose casts to KyraxModuleDIOM2 would throw
    // on a first-generation module.
    if (first)
        return;
    // The output driver kind, taken by name or by number.
    list.push_back({"output_mode", "NPN, PNP or TTL (or 0, 1, 2)",
                    [](KyraxModule& m) { return eDIOOutputMode_ToString(secondGeneration(m).OutputMode()); },
                    [](KyraxModule& m, const std::string& value) {
                        secondGeneration(m).setOutputMode(
                            parseEnumeration(value, eDIOOutputMode_FromString, eDIOOutputMode_ToString));
                    }});
    // The output polarity mask is shown and taken in decimal, checked to 16 bits by parseMask.
    list.push_back({"out_polarity", "a mask from 0 to 65535",
                    [](KyraxModule& m) { return std::to_string(secondGeneration(m).OutPolarityMask()); },
                    [](KyraxModule& m, const std::string& value) {
                        secondGeneration(m).setOutPolarityMask(parseMask(value));
                    }});
    // The input polarity mask is handled the same way as the output mask.
    list.push_back({"in_polarity", "a mask from 0 to 65535",
                    [](KyraxModule& m) { return std::to_string(secondGeneration(m).InPolarityMask()); },
                    [](KyraxModule& m, const std::string& value) {
                        secondGeneration(m).setInPolarityMask(parseMask(value));
                    }});
}

} // namespace kyrax::settings
