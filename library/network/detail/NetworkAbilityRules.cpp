/*
 * Decides what a whole network supports by combining the controller's abilities with each module's
 * ModuleAbilities, and derives a module's capabilities from its description. Speeds and both
 * dynamic modes need every module to agree, buffering needs only one module, and readburst counts
 * the unbroken run of capable modules from the first one, which is the prefix a burst reads.
 * CapabilitiesFor grants by generation first, then adds master, format and status abilities.
 */
#include "detail/NetworkAbilityRules.h"

#include <algorithm>

namespace KyraxLibrary::detail {

std::vector<eNetSpeed> CommonSpeeds(const std::vector<eNetSpeed>& controller,
                                    const std::vector<ModuleAbilities>& modules)
{
    std::vector<eNetSpeed> common;
    // The result keeps the controller's order, and with no modules every controller speed is
    // common. For example, controller {Low, High, UltraHigh} and one Kyrax2 module {Low, High}
    // gives {Low, High}.
    for (const eNetSpeed speed : controller) {
        const bool everyModule = std::all_of(modules.begin(), modules.end(), [speed](const ModuleAbilities& m) {
            return std::find(m.speeds.begin(), m.speeds.end(), speed) != m.speeds.end();
        });
        if (everyModule)
            common.push_back(speed);
    }
    return common;
}

bool AllDynamic(bool controllerCapable, const std::vector<ModuleAbilities>& modules)
{
    return controllerCapable &&
           std::all_of(modules.begin(), modules.end(), [](const ModuleAbilities& m) { return m.dynamic; });
}

bool AllDynamic2(bool controllerCapable, const std::vector<ModuleAbilities>& modules)
{
    return controllerCapable &&
           std::all_of(modules.begin(), modules.end(), [](const ModuleAbilities& m) { return m.dynamic2; });
}

bool AnyBuffered(const std::vector<ModuleAbilities>& modules)
{
    // An empty module list counts as buffered.
    return modules.empty() ||
           std::any_of(modules.begin(), modules.end(), [](const ModuleAbilities& m) { return m.buffered; });
}

int LeadingReadburstCount(bool controllerCapable, const std::vector<ModuleAbilities>& modules)
{
    if (!controllerCapable)
        return 0;
    // With abilities capable, capable, unable, capable the count is 2; modules after the first
    // unable one never count.
    const auto firstUnable =
        std::find_if(modules.begin(), modules.end(), [](const ModuleAbilities& m) { return !m.readburst; });
    return int(firstUnable - modules.begin());
}

ModuleCapabilities CapabilitiesFor(const ModuleDescription& module)
{
    ModuleCapabilities grant;
    switch (module.generation) {
    case eGeneration::Kyrax2_A:
    case eGeneration::Kyrax2_B:
        grant.dynamicCapable = module.isDP || module.isAIM || module.isDIOM || module.isEIM;
        grant.speeds = {eNetSpeed::Low, eNetSpeed::High};
        break;
    case eGeneration::Kyrax3:
        grant.dynamic2Capable = true;
        grant.dynamicCapable = !module.isDIM;
        grant.bufferedCapable = module.isDP || module.isDIOMBase;
        grant.readburstCapable = true;
        // Only a device type containing the text shown here loses hot swap.
        grant.hotSwapCapable = module.deviceType.find("940572-1") == std::string::npos;
        grant.speeds = {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh};
        break;
    // These generations get only Low speed and none of the dynamic, buffered or readburst grants.
    default: // Classic, and any generation newer than this library knows
        grant.speeds = {eNetSpeed::Low};
        break;
    }
    const bool masterKind = module.type == eModuleType::EIM || module.type == eModuleType::DIO2;
    // Set apart from the switch: only Kyrax3 EIM and DIO2 modules become masters, for both
    // buffered and dynamic.
    grant.bufferedMasterCapable = grant.dynamicMasterCapable = module.generation == eGeneration::Kyrax3 && masterKind;
    if (!module.oldFormat) {
        grant.resolutions = {eResolution::res14Bit, eResolution::res16Bit, eResolution::res18Bit};
        grant.averaging = {eAveraging::average1,  eAveraging::average2,  eAveraging::average4,
                           eAveraging::average8,  eAveraging::average16, eAveraging::average32,
                           eAveraging::average64, eAveraging::average128, eAveraging::average256};
    }
    // This compares the enumeration's numeric value, so it depends on the order in which
    // eGeneration is declared.
    const bool firstDigitalIO = module.type == eModuleType::DIOM && int(module.generation) <= 2;
    grant.getStatusCapable = !firstDigitalIO;
    return grant;
}

} // namespace KyraxLibrary::detail
