// The linear encoder's preset, direction and network document keys; its
// reference-mark search is in KyraxModuleLERefMark.cpp.
#include "KyraxModuleLE.h"

#include "KyraxCommands.h"
#include "KyraxModuleStatus.h"
#include "KyraxUtilities.h"
#include "KyraxXml.h"
#include "ModuleDifference.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

// Counting, with new-reading-ready set, as the encoder reports itself at
// power-up.
constexpr std::int32_t EncoderStartStatus = 0x0804;

} // namespace

KyraxModuleLE::KyraxModuleLE(NetworkConfiguration* owner, int moduleAddress) : KyraxModule(owner, moduleAddress)
{
    status->setStatus(EncoderStartStatus);
    difference->setDifferenceMode(eDifferenceMode::Mode2);
}

KyraxModuleLE::~KyraxModuleLE()
{
    {
        std::lock_guard lock(wakeLock);
        destroying = true;
    }
    stopRequested = true;
    wake.notify_all();
    std::lock_guard control(searchControl);
    joinSearch();
}

double KyraxModuleLE::PresetInUnits() { return readType->Read(int(presetCounts)); }

void KyraxModuleLE::setPresetInCounts(int counts)
{
    const auto exchange = holdExchange();
    const KyraxStatusErrorValue reply = KyraxCommands().KyraxPreset(network, address, unsigned(counts));
    if (reply.Status != 0 || reply.Error != 0)
        throw std::runtime_error("Unable To Set Preset.");
    presetCounts = counts;
    // The module now counts from the preset itself: a shift left from a
    // reference mark would count it twice.
    referenceOffsetCounts = 0;
}

void KyraxModuleLE::setPresetInUnits(double units)
{
    const int counts = readType->ConvertReadingToCounts(units);
    const auto exchange = holdExchange();
    const KyraxStatusErrorValue reply = KyraxCommands().KyraxPreset(network, address, unsigned(counts));
    if (reply.Status != 0 || reply.Error != 0)
        throw std::runtime_error("Unable To Set Preset.");
    presetCounts = counts;
}

void KyraxModuleLE::setDirection(eDirection value)
{
    if (value == direction)
        return;
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxDirection(network, address).Status != 0)
        throw std::runtime_error("Unable to Set Direction.");
    direction = value;
}

double KyraxModuleLE::ReadInCountsAtRefmark()
{
    if (!found)
        throw std::runtime_error("Refmark Not Found.");
    return countAtRefmark;
}

double KyraxModuleLE::ReadInUnitsAtRefmark()
{
    if (!found)
        throw std::runtime_error("Refmark Not Found.");
    return readType->Read(int(countAtRefmark));
}

std::string KyraxModuleLE::RefmarkError() const
{
    std::lock_guard lock(errorLock);
    return searchError;
}

std::string KyraxModuleLE::SaveXML()
{
    KyraxModule::SaveXML();
    KyraxWriteXmlElement(network->XmlWriter, "Direction", eDirection_ToString(Direction()), false);
    return {};
}

void KyraxModuleLE::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModule::LoadXML(values);
    const auto saved = values.find("DIRECTION");
    if (saved == values.end())
        return;
    // A document that no longer fits the module leaves the setting as it is.
    try {
        setDirection(eDirection_FromString(saved->second));
    } catch (const std::exception&) {
    }
}

} // namespace KyraxLibrary
