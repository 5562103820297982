// Whether the dynamic settings fit the network and its modules. Every
// validator answers with the texts of what is wrong, empty when all is well.
#include "KyraxDynamic.h"

#include "KyraxModule.h"
#include "KyraxNetwork.h"
#include "NetworkConfiguration.h"

namespace KyraxLibrary {

std::string KyraxDynamic::ValidateDynamic_NumModules(int modules) const
{
    // Zero is refused outright; the comparison that follows turns -1 into the largest unsigned
    // value, so negative counts fail as too many.
    if (modules == 0)
        return "A dynamic collection requires at least one module\n";
    // Compared as unsigned: a negative count is far beyond any network.
    if (unsigned(modules) > unsigned(network->ModuleCount()))
        return "The number of modules in the dynamic collection exceeds the number of modules on the network.\n";
    return {};
}

std::string KyraxDynamic::ValidateDynamic_Mode(eDynamicMode mode) const
{
    // Normal always passes and both linked modes are always refused. External depends on the
    // controller, and a value outside the listed cases leaves the switch and is reported as
    // invalid.
    switch (mode) {
    case eDynamicMode::Normal: return {};
    case eDynamicMode::LinkedMaster: return "Linked master is not supported by this library.\n";
    case eDynamicMode::LinkedSlave: return "Linked slave is not supported by this library.\n";
    case eDynamicMode::External:
        if (network->DynamicExternalSourceCapable())
            return {};
        return "Controller does not support external master mode.\n";
    }
    return "Dynamic Mode is invalid.\n";
}

std::string KyraxDynamic::ValidateDynamic_AddressOfModuleMaster() const
{
    // -1 means no external master is set, which passes.
    if (masterIndex == -1)
        return {};
    if (masterIndex < 0 || masterIndex >= network->ModuleCount())
        return "No module at the dynamic master index.\n";
    // The master must sit behind the collection: with 3 modules collected (indexes 0 to 2), only
    // index 3 or higher is accepted.
    if (masterIndex < numberOfModules)
        return "Dynamic external master index must be greater than the index of the last module in the "
               "collection.\n";
    if (!masterModule()->DynamicMasterCapable())
        return "Module at the dynamic master index is not dynamic master capable.\n";
    return {};
}

std::string KyraxDynamic::ValidateDynamic_Rate(eDynamicRate rate) const
{
    // Module limits per rate: 4K allows 8, 2K 16, 1K 31 and Dynamic2Custom 200. An unlisted rate
    // returns at once, with none of the other checks made.
    int limit = 0;
    bool dynamic2 = false;
    switch (rate) {
    case eDynamicRate::Rate4K: limit = 8; break;
    case eDynamicRate::Rate2K: limit = 16; break;
    case eDynamicRate::Rate1K: limit = 31; break;
    case eDynamicRate::Dynamic2Custom:
        limit = 200;
        dynamic2 = true;
        break;
    default: return "Invalid dynamic rate.\n";
    }
    // Problems add up rather than stopping at the first, so a caller sees every one of them.
    std::string problems;
    if (numberOfModules > limit)
        problems += "Too Many modules for this dynamic mode.\n";
    // Traditional rates need the network to be dynamic capable. Dynamic2 instead needs dynamic2
    // capability and a valid interval.
    if (!dynamic2 && !network->DynamicCapable())
        problems += "This Configuration of networks and modules is not dynamic capable.\n";
    if (dynamic2) {
        if (!network->Dynamic2Capable())
            problems += "This Configuration of networks and modules is not dynamic2 capable.\n";
        problems += ValidateDynamic_Time();
    }
    return problems;
}

std::string KyraxDynamic::ValidateDynamic_Time() const
{
    if (!ValidateInterval(dynamicInterval))
        return "Dynamic Reading Interval Too Short";
    return {};
}

std::string KyraxDynamic::ValidateDynamic_NetSpeed(eNetSpeed speed) const
{
    // Dynamic2 accepts any speed except Low; every other rate accepts only High.
    if (dynamicRate == eDynamicRate::Dynamic2Custom) {
        if (speed == eNetSpeed::Low)
            return "Dynamic 2 Requires High Speed or faster.\n";
        return {};
    }
    if (speed != eNetSpeed::High)
        return "Traditional Dynamic(rates other than Dynamic 2) is only available at network speed High.\n";
    return {};
}

// Every check runs whatever the earlier ones found, and an empty result means nothing stood
// against starting. The master module's own check runs only in External mode and only when
// masterModule() returns a module.
std::string KyraxDynamic::ValidateDynamic()
{
    std::string problems;
    if (!enabled)
        problems += "Dynamic is not enabled.";
    problems += ValidateDynamic_NumModules(numberOfModules);
    problems += ValidateDynamic_Mode(dynamicMode);
    const bool external = dynamicMode == eDynamicMode::External;
    if (external)
        problems += ValidateDynamic_AddressOfModuleMaster();
    problems += ValidateDynamic_Rate(dynamicRate);
    problems += ValidateDynamic_NetSpeed(network->NetSpeed());
    const eDynamicState state = DynamicState();
    // Reading and Processing both count as a collection in progress.
    if (state == eDynamicState::Reading || state == eDynamicState::Processing)
        problems += "Dynamic is already running.";
    if (external)
        if (KyraxModule* master = masterModule())
            problems += master->ValidateDynamicMaster();
    return problems;
}

} // namespace KyraxLibrary
