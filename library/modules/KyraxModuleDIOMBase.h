// What both generations of digital I/O module share: the pins' configuration
// and wanted output levels, held by the library as two masks, and the one
// preset word computed from them that sets the module's outputs.
#pragma once

#include "KyraxModule.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace KyraxLibrary {

class KyraxModuleDIOMBase : public KyraxModule {
public:
    KyraxModuleDIOMBase(NetworkConfiguration* network, int address, std::uint32_t outputMask, std::uint32_t lowMask);

    virtual eDiomIoPinConfig PinConfig(int pin) = 0;
    // Takes a fresh reading of the module; throws like ReadingInCounts().
    virtual bool InputPinState(int pin) = 0;
    virtual eDiomIoPinState OutputPinState(int pin) = 0;
    // Changes the wanted level and sends the new preset word at once.
    virtual void setOutputPinState(int pin, eDiomIoPinState state) = 0;
    virtual int PinCount() = 0;
    virtual eDiomInputDebounceTime DebounceTime() = 0;
    virtual void setDebounceTime(eDiomInputDebounceTime time) = 0;
    // Sends evaluatePreset() with the preset command. Throws
    // std::runtime_error "Error setting preset N" (N the exchange's code)
    // when the module does not take it; the masks keep their values.
    virtual void UpdatePreset();

    // The preset word: bit i is 0 for an output pin driven low and 1 for
    // every other pin, over 4 pins for a DIO2 and 8 for any other module.
    unsigned int evaluatePreset() const;

    // Writes Preset, PinN_Config for every pin and DebounceTime after the
    // common keys; reads DEBOUNCETIME back.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

protected:
    // A pin number beyond the masks has neither bit.
    bool isOutput(int pin) const { return hasBit(outputMask, pin); }
    bool isLow(int pin) const { return hasBit(lowMask, pin); }
    static bool hasBit(std::uint32_t mask, int pin)
    {
        return static_cast<unsigned int>(pin) < 32 && (mask >> pin & 1u) != 0;
    }
    void setOutputBit(int pin, bool output);
    void setLowBit(int pin, bool low);
    // Applies one document key when it is present; a key that fails to
    // apply is dropped so that the others still apply.
    static void applyKey(const std::map<std::string, std::string>& values, const std::string& key,
                         const std::function<void(const std::string&)>& apply);

    // Bit i for pin i: set when the pin is an output, and when the output is
    // driven low. Changed on one thread while others read them.
    std::atomic<std::uint32_t> outputMask;
    std::atomic<std::uint32_t> lowMask;
};

} // namespace KyraxLibrary
