/*
 * Drives the digital input module. The read mode is sent to the module and only then stored here.
 * Sampling is a network-wide control command, allowed only in ReadOnSample mode, and readiness is
 * a bit of the module's status word. UpdateInfo refreshes the reading format, and the XML pair
 * carries the read mode through a network document.
 */
#include "KyraxModuleDIM.h"

#include "KyraxCommands.h"
#include "KyraxModuleStatus.h"
#include "KyraxXml.h"
#include "NetworkConfiguration.h"
#include "detail/DiscoveryRecords.h"
#include "detail/SavedSettings.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::int32_t NewReadingReadyBit = 0x0800;

} // namespace

KyraxModuleDIM::KyraxModuleDIM(NetworkConfiguration* owner, int moduleAddress) : KyraxModule(owner, moduleAddress)
{
    status->setStatus(NewReadingReadyBit);
}

void KyraxModuleDIM::setReadMode(eDimReadMode mode)
{
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(network, address, eSetModeMode::DigitalInputReadMode, int(mode));
    if (reply.Status != 0)
        throw std::runtime_error("Unable To Set Read Mode.");
    // Stored only after the module accepts it, so ReadMode never reports a mode the module
    // refused.
    readMode = mode;
}

void KyraxModuleDIM::SampleReading()
{
    if (readMode != eDimReadMode::ReadOnSample)
        throw std::runtime_error("Unable To Sample Reading. Not In ReadOnSample Mode.");
    KyraxCommands().KyraxControl(network, eKyraxControlAction::DigitalInputSample);
}

bool KyraxModuleDIM::NewReadingReady()
{
    try {
        ModuleStatus()->UpdateStatus();
    } catch (...) {
        // Any failure of the status poll, whatever its type, is swallowed here and counts as
        // ready.
        return true;
    }
    return (ModuleStatus()->Status() & NewReadingReadyBit) != 0;
}

void KyraxModuleDIM::UpdateInfo()
{
    KyraxCommands commands;
    const KyraxModuleIdentity identity = commands.KyraxIdentify(network, address);
    if (identity.Status != 0)
        throw std::runtime_error("Unable To Update Info.");
    const KyraxModuleInfo info = commands.KyraxGetInfo(network, address);
    if (info.Status != 0)
        throw std::runtime_error("Unable To Update Info.");
    detail::SetupReadType(*readType, identity, info, 0);
}

void KyraxModuleDIM::LoadXML(std::map<std::string, std::string> values)
{
    KyraxModule::LoadXML(values);
    // Goes through setReadMode, so a loaded mode is sent to the module and a refusal throws out of
    // LoadXML.
    detail::ApplySavedSetting(values, "READMODE",
                              [this](const std::string& text) { setReadMode(eDimReadMode_FromString(text)); });
}

std::string KyraxModuleDIM::SaveXML()
{
    KyraxModule::SaveXML();
    KyraxWriteXmlElement(network->XmlWriter, "ReadMode", eDimReadMode_ToString(ReadMode()), false);
    // Elements go straight to the network's writer; the returned string is always empty.
    return {};
}

} // namespace KyraxLibrary
