/*
 * Sets the probe's averaging and resolution with set-mode commands while holding the exchange. The
 * stored averaging or the reading format's resolution factor changes only after the module answers
 * with status 0. Resolution is read back from that factor, never from the module.
 * readDefaultAveraging seeds the averaging from a two-byte memory word on newer probes. LoadXML
 * applies the saved values through the same setters, so loading a document sends commands to the
 * module.
 */
#include "KyraxModuleDP.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModuleStatus.h"
#include "KyraxXml.h"
#include "ModuleDifference.h"
#include "NetworkConfiguration.h"
#include "detail/SavedSettings.h"

#include <algorithm>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::int32_t NewReadingReadyBit = 0x0800;
// Where a newer probe keeps its averaging: a little-endian 16-bit word.
constexpr int AveragingMemoryAddress = 0x0801F076;
constexpr unsigned char MemoryEcho = 'M';

constexpr int FactorFor16Bit = 4;
constexpr int FactorFor18Bit = 16;

const std::vector<eAveraging> KnownAveragings = {
    eAveraging::average1,  eAveraging::average2,  eAveraging::average4,  eAveraging::average8,  eAveraging::average16,
    eAveraging::average32, eAveraging::average64, eAveraging::average128, eAveraging::average256};

} // namespace

KyraxModuleDP::KyraxModuleDP(NetworkConfiguration* owner, int moduleAddress) : KyraxModule(owner, moduleAddress)
{
    // A new probe starts with the new-reading-ready bit set in its status and difference Mode1.
    status->setStatus(NewReadingReadyBit);
    difference->setDifferenceMode(eDifferenceMode::Mode1);
    dynamicRangeMarkers = true;
}

std::vector<eAveraging> KyraxModuleDP::AvailableAveragings() { return capabilities.averaging; }
std::vector<eResolution> KyraxModuleDP::AvailableResolutions() { return capabilities.resolutions; }

void KyraxModuleDP::setAveraging(eAveraging value)
{
    const auto exchange = holdExchange();
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(network, address, eSetModeMode::ProbeAveraging, int(value));
    // Throwing before the store keeps averaging equal to what the module last accepted.
    if (reply.Status != 0)
        throw KyraxException(reply.Status, GetErrorDescriptionInternal(reply.Status));
    averaging = value;
}

eResolution KyraxModuleDP::Resolution()
{
    // UpdateFullScale runs before the factor is read, so every call recomputes the full scale as a
    // side effect.
    readType->UpdateFullScale();
    switch (readType->resolutionFactor) {
    case 1: return eResolution::res14Bit;
    case FactorFor16Bit: return eResolution::res16Bit;
    case FactorFor18Bit: return eResolution::res18Bit;
    // Any factor other than 1, 4 or 16 gives resNone.
    default: return eResolution::resNone;
    }
}

void KyraxModuleDP::setResolution(eResolution value)
{
    // The module and its reading format change in one hold of the exchange,
    // so no reading converts the module's counts with the other resolution.
    const auto exchange = holdExchange();
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(network, address, eSetModeMode::ProbeResolution, int(value));
    if (reply.Status != 0)
        throw std::runtime_error("Unable to set resolution");
    switch (value) {
    // Each two extra bits multiply the counts by 4: 14 to 16 bits is a factor of 4, and 14 to 18
    // bits is 16.
    case eResolution::res16Bit: readType->resolutionFactor = FactorFor16Bit; break;
    case eResolution::res18Bit: readType->resolutionFactor = FactorFor18Bit; break;
    default: readType->resolutionFactor = 1; break;
    }
    // The full scale is recomputed inside the same hold, so it follows the new factor before any
    // reading can use it.
    readType->UpdateFullScale();
}

bool KyraxModuleDP::isAverageAvailable(eAveraging value)
{
    const std::vector<eAveraging> list = AvailableAveragings();
    // Works on a copy of the capability list, with a linear search; a value missing from the
    // capabilities gives false.
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool KyraxModuleDP::isResolutionAvailable(eResolution value)
{
    const std::vector<eResolution> list = AvailableResolutions();
    return std::find(list.begin(), list.end(), value) != list.end();
}

void KyraxModuleDP::readDefaultAveraging()
{
    // Set first so that every early return below leaves 16 in place.
    averaging = eAveraging::average16;
    // Old-format reading types have no such memory word, so no read is sent for them.
    if (readType->oldFormat)
        return;
    const KyraxMemoryReply reply = KyraxCommands().KyraxReadMemory(network, address, AveragingMemoryAddress, 2);
    // The reply must echo 'M' and then carry at least the two data bytes.
    if (reply.Status != 0 || reply.Bytes.size() < 3 || reply.Bytes[0] != MemoryEcho)
        return;
    // The word comes from the device: only an averaging the probe can have
    // is taken, so that the stored value always names one.
    const auto stored = eAveraging(reply.Bytes[1] | (reply.Bytes[2] << 8));
    if (std::find(KnownAveragings.begin(), KnownAveragings.end(), stored) != KnownAveragings.end())
        averaging = stored;
}

void KyraxModuleDP::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModule::LoadXML(values);
    // Averaging is applied before resolution, and each goes through its setter, so each one sends
    // a command to the module.
    detail::ApplySavedSetting(values, "AVERAGING",
                              [this](const std::string& text) { setAveraging(eAveraging_FromString(text)); });
    detail::ApplySavedSetting(values, "RESOLUTION",
                              [this](const std::string& text) { setResolution(eResolution_FromString(text)); });
}

std::string KyraxModuleDP::SaveXML()
{
    KyraxModule::SaveXML();
    KyraxWriteXmlElement(network->XmlWriter, "Averaging", eAveraging_ToString(Averaging()), false);
    // Resolution() calls UpdateFullScale while saving; Averaging() only reads the stored value.
    KyraxWriteXmlElement(network->XmlWriter, "Resolution", eResolution_ToString(Resolution()), false);
    return {};
}

} // namespace KyraxLibrary
