// The network's view of its module objects: what it asks of them when it
// combines abilities.
#pragma once

#include "NetworkConfiguration.h"
#include "detail/NetworkAbilityRules.h"

#include <vector>

namespace KyraxLibrary::detail {

// The abilities of the network's modules, in address order. The caller
// holds the network's module list lock.
std::vector<ModuleAbilities> ModuleAbilitiesOf(const NetworkConfiguration& config);

} // namespace KyraxLibrary::detail
