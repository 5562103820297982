// The abilities a module is given when it is added, from its generation, its
// kind and its reading format.
#include "KyraxModuleDIM.h"
#include "KyraxModuleDIOM.h"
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
    description.isDIOM = dynamic_cast<KyraxModuleDIOM*>(module) != nullptr;
    description.isDIOMBase = dynamic_cast<KyraxModuleDIOMBase*>(module) != nullptr;

    module->capabilities = detail::CapabilitiesFor(description);
}

} // namespace KyraxLibrary
