// The network's view of its module objects: the abilities it combines with
// the controller's.
#include "KyraxModule.h"
#include "KyraxNetwork.h"

#include "detail/NetworkModules.h"

namespace KyraxLibrary::detail {

std::vector<ModuleAbilities> ModuleAbilitiesOf(const NetworkConfiguration& config)
{
    std::vector<ModuleAbilities> abilities;
    abilities.reserve(config.Modules.size());
    for (KyraxModule* module : config.Modules) {
        ModuleAbilities a;
        a.speeds = module->AvailableSpeeds();
        a.dynamic = module->DynamicCapable();
        a.dynamic2 = module->Dynamic2Capable();
        a.buffered = module->BufferedCapable();
        a.readburst = module->ReadburstCapable();
        abilities.push_back(std::move(a));
    }
    return abilities;
}

} // namespace KyraxLibrary::detail
