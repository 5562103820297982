// The abilities a module is given when it is added, from its generation, its
// kind and its reading format.
#include "KyraxModuleDIM.h"
#include "KyraxModuleDP.h"
#include "KyraxNetwork.h"

#include "detail/NetworkAbilityRules.h"

namespace KyraxLibrary {

void KyraxNetwork::setModuleCapabilities(KyraxModule* module)
{
    detail::ModuleDescription description;
    description.generation = module->KyraxGeneration();
    description.type = module->ModuleType();
    description.deviceType = module->DeviceType();
    description.oldFormat = module->ReadType()->oldFormat;
    description.isDP = dynamic_cast<KyraxModuleDP*>(module) != nullptr;
    description.isDIM = dynamic_cast<KyraxModuleDIM*>(module) != nullptr;

    const detail::ModuleCapabilityGrant grant = detail::CapabilitiesFor(description);
    module->hotSwapCapable = grant.hotSwapCapable;
    module->readburstCapable = grant.readburstCapable;
    module->bufferedCapable = grant.bufferedCapable;
    module->dynamicCapable = grant.dynamicCapable;
    module->dynamic2Capable = grant.dynamic2Capable;
    module->dynamicMasterCapable = grant.dynamicMasterCapable;
    module->bufferedMasterCapable = grant.bufferedMasterCapable;
    module->getStatusCapable = grant.getStatusCapable;
    module->availableSpeeds.insert(module->availableSpeeds.end(), grant.speeds.begin(), grant.speeds.end());
    module->availableResolutions.insert(module->availableResolutions.end(), grant.resolutions.begin(),
                                        grant.resolutions.end());
    module->availableAveraging.insert(module->availableAveraging.end(), grant.averaging.begin(),
                                      grant.averaging.end());
}

} // namespace KyraxLibrary
