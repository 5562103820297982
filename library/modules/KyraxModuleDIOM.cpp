/*
 * Keeps the eight pins' directions and output levels as bit masks in the base class and sends the
 * whole preset word after each change; input levels are read as bits of the module's reading.
 * Setters and state reads check the pin against 0 to 7 before any state changes. The debounce time
 * is a set-mode command whose result is stored here. The XML pair maps one-based key names onto
 * zero-based pins.
 */
#include "KyraxModuleDIOM.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr unsigned int LastPin = 7;

// Negative pin numbers wrap round to large ones and fail the same check.
bool outsidePins(int pin) { return static_cast<unsigned int>(pin) > LastPin; }

std::string pinKey(int pin, const char* suffix) { return "Pin" + std::to_string(pin) + suffix; }

} // namespace

KyraxModuleDIOM::KyraxModuleDIOM(NetworkConfiguration* owner, int moduleAddress)
    : KyraxModuleDIOMBase(owner, moduleAddress, 0, 0)
{
}

eDiomIoPinConfig KyraxModuleDIOM::PinConfig(int pin)
{
    return isOutput(pin) ? eDiomIoPinConfig::output : eDiomIoPinConfig::input;
}

void KyraxModuleDIOM::setPinConfig(int pin, eDiomIoPinConfig config)
{
    if (outsidePins(pin))
        throw std::runtime_error("Invalid DIOM Pin Number");
    // The local bit changes before the preset word is sent, so the library's view and the module
    // can differ if the send throws.
    setOutputBit(pin, config == eDiomIoPinConfig::output);
    UpdatePreset();
}

bool KyraxModuleDIOM::InputPinState(int pin)
{
    if (outsidePins(pin))
        throw std::runtime_error("Invalid DIOM Pin Number");
    // Example: a reading of 0x05 and pin 2 give 0x05 >> 2 = 1, so bit 0 is set and the pin reads
    // as true.
    return (static_cast<unsigned int>(ReadingInCounts()) >> pin & 1u) != 0;
}

eDiomIoPinState KyraxModuleDIOM::OutputPinState(int pin)
{
    if (outsidePins(pin))
        throw std::runtime_error("Invalid DIOM Input Pin Number");
    if (!isOutput(pin))
        throw std::runtime_error("Pin is not configured as an output");
    return isLow(pin) ? eDiomIoPinState::low : eDiomIoPinState::high;
}

void KyraxModuleDIOM::setOutputPinState(int pin, eDiomIoPinState state)
{
    if (outsidePins(pin))
        throw std::runtime_error("Invalid DIOM Output Pin Number");
    if (!isOutput(pin))
        throw std::runtime_error("Pin is not configured as an output");
    setLowBit(pin, state == eDiomIoPinState::low);
    UpdatePreset();
}

void KyraxModuleDIOM::setDebounceTime(eDiomInputDebounceTime time)
{
    // Until the module confirms, which time it filters with is unknown.
    debounceTime = eDiomInputDebounceTime::None;
    // The guard stays alive until the function returns, covering the set-mode command.
    const auto exchange = holdExchange();
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(network, address, eSetModeMode::DebounceTime, int(time));
    if (reply.Status != 0)
        throw KyraxException(reply.Status, GetErrorDescriptionInternal(reply.Status));
    debounceTime = time;
}

void KyraxModuleDIOM::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModuleDIOMBase::LoadXML(values);
    // Keys run from Pin1 to Pin8 for pins 0 to 7. The configuration is applied first because
    // setOutputPinState refuses a pin that is not yet an output.
    for (int pin = 1; pin <= 8; ++pin) {
        applyKey(values, StringToUpper(pinKey(pin, "_Config")), [this, pin](const std::string& v) {
            setPinConfig(pin - 1, eDiomIoPinConfig_FromString(v));
        });
        applyKey(values, StringToUpper(pinKey(pin, "_OutputState")), [this, pin](const std::string& v) {
            setOutputPinState(pin - 1, eDiomIoPinState_FromString(v));
        });
    }
}

std::string KyraxModuleDIOM::SaveXML()
{
    KyraxModuleDIOMBase::SaveXML();
    xmlTextWriter* writer = network->XmlWriter;
    for (int pin = 1; pin <= 8; ++pin) {
        // Input pins are written as high because OutputPinState would throw for them.
        const eDiomIoPinState state = isOutput(pin - 1) ? OutputPinState(pin - 1) : eDiomIoPinState::high;
        KyraxWriteXmlElement(writer, pinKey(pin, "_OutputState"), eDiomIoPinState_ToString(state), false);
    }
    return {};
}

} // namespace KyraxLibrary
