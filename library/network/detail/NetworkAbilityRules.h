// How a network combines its controller's abilities with its modules', and
// which abilities a newly added module is given. Kept apart from the module
// objects so the rules read as the table they are.
#pragma once

#include "KyraxEnumerations.h"
#include "KyraxModuleCapabilities.h"

#include <string>
#include <vector>

namespace KyraxLibrary::detail {

// What the network asks of each module when it combines abilities.
struct ModuleAbilities {
    std::vector<eNetSpeed> speeds;
    bool dynamic = false;
    bool dynamic2 = false;
    bool buffered = false;
    bool readburst = false;
};

// The controller's speeds, in its order, that every module supports too.
std::vector<eNetSpeed> CommonSpeeds(const std::vector<eNetSpeed>& controller,
                                    const std::vector<ModuleAbilities>& modules);
// Controller flag and every module (true with no modules).
bool AllDynamic(bool controllerCapable, const std::vector<ModuleAbilities>& modules);
bool AllDynamic2(bool controllerCapable, const std::vector<ModuleAbilities>& modules);
// True with no modules, or when at least one module buffers.
bool AnyBuffered(const std::vector<ModuleAbilities>& modules);
// The leading modules, from address 1, that answer readbursts; 0 when the
// controller cannot.
int LeadingReadburstCount(bool controllerCapable, const std::vector<ModuleAbilities>& modules);

// The facts about a module from which its abilities follow.
struct ModuleDescription {
    eGeneration generation = eGeneration::Classic;
    eModuleType type = eModuleType::Unknown;
    std::string deviceType;
    bool oldFormat = false;
    // The kind of module object (a kind counts as any kind it derives from).
    bool isDP = false;
    bool isAIM = false;
    bool isDIOM = false;
    bool isDIOMBase = false;
    bool isEIM = false;
    bool isDIM = false;
};

// The abilities a network gives a module with this description.
ModuleCapabilities CapabilitiesFor(const ModuleDescription& module);

} // namespace KyraxLibrary::detail
