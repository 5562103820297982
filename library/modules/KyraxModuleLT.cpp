/*
 * Switches the laser beam through the module's set-mode command; the constructor sets the kind's
 * starting status word.
 */
#include "KyraxModuleLT.h"

#include "KyraxCommands.h"
#include "KyraxModuleStatus.h"

#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr std::int32_t NewReadingReadyBit = 0x0800;

} // namespace

KyraxModuleLT::KyraxModuleLT(NetworkConfiguration* owner, int moduleAddress) : KyraxModuleAIM(owner, moduleAddress)
{
    status->setStatus(NewReadingReadyBit);
}

void KyraxModuleLT::setBeamOn(bool on)
{
    // The exchange is held through the store below, so switches from several threads leave the
    // stored state matching the last command the module took.
    const auto exchange = holdExchange();
    const KyraxStatusValue reply =
        KyraxCommands().KyraxSetMode(network, address, eSetModeMode::LaserBeamOn, on ? 1 : 0);
    if (reply.Status != 0)
        throw std::runtime_error("Unable to set beam state");
    beamOn = on;
}

} // namespace KyraxLibrary
