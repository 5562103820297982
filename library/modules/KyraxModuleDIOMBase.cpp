/*
 * Keeps the pins' output and low bits in two atomic masks and changes them one bit at a time. It
 * folds them into the preset word and sends that word with the preset command while holding the
 * exchange. It also reads and writes the module's network document keys. A setter changes only the
 * masks, so UpdatePreset must follow for the module to see the change.
 */
#include "KyraxModuleDIOMBase.h"

#include "KyraxCommands.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// A DIO2 drives its outputs from the low four bits of the preset word; the
// first generation from all eight.
constexpr int SecondGenerationPresetPins = 4;
constexpr int FirstGenerationPresetPins = 8;

} // namespace

KyraxModuleDIOMBase::KyraxModuleDIOMBase(NetworkConfiguration* owner, int moduleAddress, std::uint32_t outputs,
                                         std::uint32_t lows)
    : KyraxModule(owner, moduleAddress), outputMask(outputs), lowMask(lows)
{
}

// fetch_or and fetch_and change one bit in a single atomic step, so a change to another pin made
// at the same time is kept; pin must be below 32, since shifting 1u by 32 or more is undefined.
void KyraxModuleDIOMBase::setOutputBit(int pin, bool output)
{
    if (output)
        outputMask.fetch_or(1u << pin);
    else
        outputMask.fetch_and(~(1u << pin));
}

void KyraxModuleDIOMBase::setLowBit(int pin, bool low)
{
    if (low)
        lowMask.fetch_or(1u << pin);
    else
        lowMask.fetch_and(~(1u << pin));
}

unsigned int KyraxModuleDIOMBase::evaluatePreset() const
{
    // With no reading type, the word covers 8 pins.
    const int pins = readType && readType->moduleType == eModuleType::DIO2 ? SecondGenerationPresetPins
                                                                          : FirstGenerationPresetPins;
    // Each mask is loaded once, so the loop works from one value of each rather than reloading per
    // pin.
    const std::uint32_t outputs = outputMask;
    const std::uint32_t lows = lowMask;
    unsigned int word = 0;
    for (int pin = 0; pin < pins; ++pin) {
        // Example on a DIO2 with outputs 0b0101 and lows 0b0001: pin 0 is an output and low, so
        // bit 0 stays 0; pins 1 to 3 set their bits, giving 0b1110 = 14.
        const bool drivenLow = (outputs >> pin & 1u) != 0 && (lows >> pin & 1u) != 0;
        if (!drivenLow)
            word |= 1u << pin;
    }
    return word;
}

void KyraxModuleDIOMBase::UpdatePreset()
{
    const auto exchange = holdExchange();
    const KyraxStatusErrorValue reply = KyraxCommands().KyraxPreset(network, address, evaluatePreset());
    if (reply.Status != 0)
        throw std::runtime_error("Error setting preset " + std::to_string(reply.Status));
}

void KyraxModuleDIOMBase::applyKey(const std::map<std::string, std::string>& values, const std::string& key,
                                   const std::function<void(const std::string&)>& apply)
{
    const auto found = values.find(key);
    // A missing key leaves the setting untouched and calls nothing.
    if (found == values.end())
        return;
    // catch (...) also swallows exceptions that are not std::exception.
    try {
        apply(found->second);
    } catch (...) {
        // One unusable key must not keep the rest of the document from
        // applying.
    }
}

void KyraxModuleDIOMBase::LoadXML(std::map<std::string, std::string> values)
{
    // Only DEBOUNCETIME is read here; the Preset and PinN_Config elements that SaveXML writes are
    // not applied back.
    KyraxModule::LoadXML(values);
    applyKey(values, "DEBOUNCETIME",
             [this](const std::string& v) { setDebounceTime(eDiomInputDebounceTime_FromString(v)); });
}

std::string KyraxModuleDIOMBase::SaveXML()
{
    // The base keys are written to the same network writer first; the return value carries
    // nothing, since all output goes through network->XmlWriter.
    KyraxModule::SaveXML();
    xmlTextWriter* writer = network->XmlWriter;
    KyraxWriteXmlElement(writer, "Preset", std::to_string(evaluatePreset()), false);
    const int pins = PinCount();
    // Element names count from 1 while PinConfig takes a zero-based pin, so four pins give
    // Pin1_Config to Pin4_Config for pins 0 to 3.
    for (int pin = 1; pin <= pins; ++pin)
        KyraxWriteXmlElement(writer, "Pin" + std::to_string(pin) + "_Config",
                             eDiomIoPinConfig_ToString(PinConfig(pin - 1)), false);
    KyraxWriteXmlElement(writer, "DebounceTime", eDiomInputDebounceTime_ToString(DebounceTime()), false);
    return {};
}

} // namespace KyraxLibrary
