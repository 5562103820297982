/*
 * Treats pins 0 to 3 as fixed outputs and 4 to 9 as fixed inputs. Output levels live in the base's
 * low mask and go out in the preset word; inputs come from the module's reading. Debounce, output
 * mode and both polarity masks are 16-bit configuration items, read or written on each call under
 * the exchange guard, and a failed command is raised as KyraxException. The dynamic master
 * settings stay on the host, and changing either one clears any collection the network has
 * prepared. TxSample is forwarded to the buffered settings.
 */
#include "KyraxModuleDIOM2.h"

#include "KyraxCommands.h"
#include "KyraxDynamic.h"
#include "KyraxErrors.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "ModuleBuffered.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// Configuration memory items of the module, each a 16-bit word.
constexpr int DebounceItem = 0;
constexpr int OutputModeItem = 1;
constexpr int OutPolarityItem = 2;
constexpr int InPolarityItem = 3;

// Bits 0 to 3, one per output pin.
constexpr std::uint32_t OutputPins = 0x0F;
constexpr int FirstInputPin = 4;
constexpr unsigned int LastOutputPin = 3;
constexpr unsigned int InputPinSpan = 5; // pins 4 to 9

bool outsideOutputs(int pin) { return static_cast<unsigned int>(pin) > LastOutputPin; }
// Subtracting the first input pin before the unsigned compare tests both ends at once. Pin 9 gives
// 5, which is inside. Pin 10 gives 6, and pin 3 gives -1, which wraps to a huge value; both are
// outside.
bool outsideInputs(int pin) { return static_cast<unsigned int>(pin - FirstInputPin) > InputPinSpan; }

} // namespace

KyraxModuleDIOM2::KyraxModuleDIOM2(NetworkConfiguration* owner, int moduleAddress)
    : KyraxModuleDIOMBase(owner, moduleAddress, OutputPins, OutputPins)
{
}

eDiomIoPinConfig KyraxModuleDIOM2::PinConfig(int pin)
{
    // Decided by position alone, with no range check: pins above 3, and negative pins that wrap to
    // large values, read as inputs.
    return static_cast<unsigned int>(pin) <= LastOutputPin ? eDiomIoPinConfig::output : eDiomIoPinConfig::input;
}

bool KyraxModuleDIOM2::InputPinState(int pin)
{
    if (outsideInputs(pin))
        throw std::runtime_error("Invalid DIOM2 Input Pin Number");
    // Example: for a reading of 0x21 and pin 9, the shift is 5, leaving bit 0 set, so the input
    // reads as true.
    return (static_cast<unsigned int>(ReadingInCounts()) >> (pin - FirstInputPin) & 1u) != 0;
}

eDiomIoPinState KyraxModuleDIOM2::OutputPinState(int pin)
{
    if (outsideOutputs(pin))
        throw std::runtime_error("Invalid DIOM2 Input Pin Number");
    // No configuration check is needed, because pins 0 to 3 are always outputs.
    return isLow(pin) ? eDiomIoPinState::low : eDiomIoPinState::high;
}

void KyraxModuleDIOM2::setOutputPinState(int pin, eDiomIoPinState state)
{
    if (outsideOutputs(pin))
        throw std::runtime_error("Invalid DIOM2 Output Pin Number");
    setLowBit(pin, state == eDiomIoPinState::low);
    UpdatePreset();
}

unsigned short KyraxModuleDIOM2::readConfiguration(int item)
{
    const auto exchange = holdExchange();
    unsigned short value = 0;
    const int result = KyraxCommands().KyraxConfigRead_UInt16(network, address, item, value);
    if (result != 0)
        throw KyraxException(result, GetErrorDescriptionInternal(result));
    return value;
}

void KyraxModuleDIOM2::writeConfiguration(int item, unsigned short value)
{
    const auto exchange = holdExchange();
    const int result = KyraxCommands().KyraxConfigWrite_UInt16(network, address, item, value);
    if (result != 0)
        throw KyraxException(result, GetErrorDescriptionInternal(result));
}

eDiomInputDebounceTime KyraxModuleDIOM2::DebounceTime()
{
    // The raw word is cast to the enum with no check that it names a known time.
    return eDiomInputDebounceTime(readConfiguration(DebounceItem));
}

void KyraxModuleDIOM2::setDebounceTime(eDiomInputDebounceTime time)
{
    writeConfiguration(DebounceItem, static_cast<unsigned short>(time));
}

eDIOOutputMode KyraxModuleDIOM2::OutputMode() { return eDIOOutputMode(readConfiguration(OutputModeItem)); }

void KyraxModuleDIOM2::setOutputMode(eDIOOutputMode mode)
{
    writeConfiguration(OutputModeItem, static_cast<unsigned short>(mode));
}

unsigned short KyraxModuleDIOM2::OutPolarityMask() { return readConfiguration(OutPolarityItem); }
void KyraxModuleDIOM2::setOutPolarityMask(unsigned short mask) { writeConfiguration(OutPolarityItem, mask); }
unsigned short KyraxModuleDIOM2::InPolarityMask() { return readConfiguration(InPolarityItem); }
void KyraxModuleDIOM2::setInPolarityMask(unsigned short mask) { writeConfiguration(InPolarityItem, mask); }

short KyraxModuleDIOM2::TxSample() { return Buffered()->TxSample(); }
void KyraxModuleDIOM2::setTxSample(short value) { Buffered()->setTxSample(value); }

void KyraxModuleDIOM2::clearPreparedCollection()
{
    if (network->Dynamic != nullptr)
        network->Dynamic->ClearPrepared();
}

void KyraxModuleDIOM2::setTxSync(short value)
{
    // The new value is stored before the clear, so the next preparation sees it.
    txSync = value;
    clearPreparedCollection();
}

void KyraxModuleDIOM2::setDynamicMasterMode(eDynamicMasterMode mode)
{
    dynamicMasterMode = mode;
    clearPreparedCollection();
}

void KyraxModuleDIOM2::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModuleDIOMBase::LoadXML(values);
    // Example: PRESET "5" is 0101, so ~5 & 0x0F = 1010 drives outputs 1 and 3 low and 0 and 2
    // high; UpdatePreset then sends these levels.
    applyKey(values, "PRESET", [this](const std::string& v) {
        // A set preset bit is an output driven high.
        lowMask = ~static_cast<std::uint32_t>(KyraxNumberStrToInt(v)) & OutputPins;
        UpdatePreset();
    });
    // The polarity masks and the output mode are written to the module as each key is applied.
    applyKey(values, "OUTPOLARITYMASK", [this](const std::string& v) {
        setOutPolarityMask(static_cast<unsigned short>(KyraxNumberStrToInt(v)));
    });
    applyKey(values, "INPOLARITYMASK", [this](const std::string& v) {
        setInPolarityMask(static_cast<unsigned short>(KyraxNumberStrToInt(v)));
    });
    applyKey(values, "OUTPUTMODE", [this](const std::string& v) { setOutputMode(eDIOOutputMode_FromString(v)); });
}

std::string KyraxModuleDIOM2::SaveXML()
{
    KyraxModuleDIOMBase::SaveXML();
    xmlTextWriter* writer = network->XmlWriter;
    KyraxWriteXmlElement(writer, "OutPolarityMask", std::to_string(OutPolarityMask()), false);
    KyraxWriteXmlElement(writer, "InPolarityMask", std::to_string(InPolarityMask()), false);
    KyraxWriteXmlElement(writer, "OutputMode", eDIOOutputMode_ToString(OutputMode()), false);
    return {};
}

} // namespace KyraxLibrary
