// The module-facing half of the network. The module classes are built apart
// from the network; until their header is part of the library the module list
// cannot be filled, and this file only states that.
#include "KyraxNetwork.h"

#include "detail/NetworkModules.h"

#include <stdexcept>

#if __has_include("KyraxModule.h")
#include "KyraxModule.h"
#define KYRAX_HAS_MODULE_CLASSES 1
#endif

namespace KyraxLibrary::detail {

#ifdef KYRAX_HAS_MODULE_CLASSES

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

void DestroyModules(NetworkConfiguration& config)
{
    while (!config.Modules.empty()) {
        delete config.Modules.back();
        config.Modules.pop_back();
    }
}

#else

std::vector<ModuleAbilities> ModuleAbilitiesOf(const NetworkConfiguration& config)
{
    if (!config.Modules.empty())
        throw std::logic_error("The network holds modules but the library was built without the module classes.");
    return {};
}

void DestroyModules(NetworkConfiguration& config)
{
    if (!config.Modules.empty())
        throw std::logic_error("The network holds modules but the library was built without the module classes.");
}

#endif

} // namespace KyraxLibrary::detail
