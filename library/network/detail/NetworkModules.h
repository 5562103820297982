// The network's view of its module objects: what it asks of them when it
// combines abilities, and their destruction.
#pragma once

#include "NetworkConfiguration.h"
#include "detail/NetworkAbilityRules.h"

#include <vector>

namespace KyraxLibrary::detail {

// The abilities of the network's modules, in address order.
std::vector<ModuleAbilities> ModuleAbilitiesOf(const NetworkConfiguration& config);

// Destroys the module objects from the last to the first and empties the list.
void DestroyModules(NetworkConfiguration& config);

} // namespace KyraxLibrary::detail
