/*
 * Reads and writes the laser's measuring rate as one byte of configuration memory, item 4, and
 * asks the module on every call. The rates on offer come from a fixed table keyed by the read
 * type's info value. Saving to XML appends the current rate after the base elements, and loading
 * applies it after the base keys.
 */
#include "KyraxModuleLTA.h"

#include "KyraxCommands.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"

#include <algorithm>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr int ItemMeasuringRate = 4;

} // namespace

KyraxModuleLTA::KyraxModuleLTA(NetworkConfiguration* owner, int moduleAddress) : KyraxModuleLT(owner, moduleAddress)
{
}

std::vector<eMeasuringRate> KyraxModuleLTA::AvailableMeasuringRates()
{
    // For example, info value 2 gives 2 kHz and 4 kHz; any value outside 1 to 4 gives an empty
    // list, so isMeasuringRateAvailable is then false for every rate.
    switch (readType->infoValue) {
    case 1: return {eMeasuringRate::rate250Hz, eMeasuringRate::rate500Hz, eMeasuringRate::rate1kHz};
    case 2: return {eMeasuringRate::rate2kHz, eMeasuringRate::rate4kHz};
    case 3: return {eMeasuringRate::rate8kHz, eMeasuringRate::rate10kHz};
    case 4: return {eMeasuringRate::rate2kHz};
    default: return {};
    }
}

bool KyraxModuleLTA::isMeasuringRateAvailable(eMeasuringRate rate)
{
    const std::vector<eMeasuringRate> rates = AvailableMeasuringRates();
    return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

eMeasuringRate KyraxModuleLTA::MeasuringRate()
{
    const auto exchange = holdExchange();
    unsigned char rate = 0;
    if (KyraxCommands().KyraxConfigRead_Byte(network, address, ItemMeasuringRate, rate) != 0)
        throw std::runtime_error("Unable to get measuring rate.");
    return eMeasuringRate(rate);
}

void KyraxModuleLTA::setMeasuringRate(eMeasuringRate rate)
{
    const auto exchange = holdExchange();
    if (KyraxCommands().KyraxConfigWrite_Byte(network, address, ItemMeasuringRate, (unsigned char)rate) != 0)
        throw std::runtime_error("Unable to set measuring rate.");
}

std::string KyraxModuleLTA::SaveXML()
{
    KyraxModuleLT::SaveXML();
    // The rate is read from the module here, so a failed read throws after the base elements have
    // already been written.
    KyraxWriteXmlElement(network->XmlWriter, "MeasuringRate", eMeasuringRate_ToString(MeasuringRate()), false);
    return {};
}

void KyraxModuleLTA::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModuleLT::LoadXML(values);
    const auto found = values.find("MEASURINGRATE");
    if (found == values.end())
        return;
    // An unknown text or a rate the laser refuses leaves the rate as it was.
    try {
        setMeasuringRate(eMeasuringRate_FromString(found->second));
    } catch (...) {
    }
}

} // namespace KyraxLibrary
