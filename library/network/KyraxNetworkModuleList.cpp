// Looking modules up, taking them out, and putting them in a chosen order.
#include "KyraxCommands.h"
#include "KyraxExchange.h"
#include "KyraxModule.h"
#include "KyraxNetwork.h"

#include "detail/OperationClaim.h"

#include <algorithm>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

// A module that did not take its new address still answers at its old one,
// where another module may now be: the list no longer matches the bus.
void reportRefusedAddresses(const std::vector<std::string>& identities)
{
    if (identities.empty())
        return;
    std::string names;
    for (const std::string& identity : identities)
        names += (names.empty() ? "" : ", ") + identity;
    throw std::runtime_error("Module(s) " + names +
                             " did not accept a new address; clear the modules and search the network again.");
}

} // namespace

bool ModuleAddressOrder(KyraxModule* a, KyraxModule* b) { return a->Address() < b->Address(); }
bool ModuleReMapOrder(KyraxModule* a, KyraxModule* b) { return a->RemapIndex() < b->RemapIndex(); }

int KyraxNetwork::ModuleCount() const
{
    std::lock_guard lock(moduleListLock);
    return int(config->Modules.size());
}

KyraxModule* KyraxNetwork::GetModule(unsigned int index) const
{
    std::lock_guard lock(moduleListLock);
    return index < config->Modules.size() ? config->Modules[index] : nullptr;
}

KyraxModule* KyraxNetwork::GetModuleByID(const std::string& moduleId) const
{
    std::lock_guard lock(moduleListLock);
    const auto found = std::find_if(config->Modules.begin(), config->Modules.end(),
                                    [&](KyraxModule* module) { return module->ModuleID() == moduleId; });
    return found == config->Modules.end() ? nullptr : *found;
}

int KyraxNetwork::GetModuleIndexByID(const std::string& moduleId) const
{
    std::lock_guard lock(moduleListLock);
    const auto found = std::find_if(config->Modules.begin(), config->Modules.end(),
                                    [&](KyraxModule* module) { return module->ModuleID() == moduleId; });
    return found == config->Modules.end() ? -1 : int(found - config->Modules.begin());
}

void KyraxNetwork::DeleteModule(int index)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    deleteModule(claim, index);
}

void KyraxNetwork::DeleteModule(std::string moduleId)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    // Looked up under the claim: no other operation renumbers the modules
    // between the lookup and the deletion.
    const int index = GetModuleIndexByID(moduleId);
    if (index >= 0)
        deleteModule(claim, index);
}

void KyraxNetwork::deleteModule(detail::OperationClaim& claim, int index)
{
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax.");
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot delete a module whilst performing an Kyrax operation.");
    if (index < 0 || index >= ModuleCount())
        throw std::runtime_error("Invalid module index.");

    KyraxCommands commands;
    std::vector<std::string> refused;
    KyraxModule* removed = nullptr;
    {
        // The modules move on the bus and in their addresses in one hold of
        // the exchange: a reading of another module started on another
        // thread before this operation goes to it before they move or after.
        auto exchange = LockExchange(config.get());
        // The module is often gone from the bus already; its silence is no
        // reason to keep it in the list.
        commands.KyraxClr(config.get(), index + 1);
        for (int position = index + 1; position < ModuleCount(); ++position) {
            KyraxModule* module = GetModule(unsigned(position));
            if (commands.KyraxSetAddr(config.get(), module->ModuleID(), position).Status != 0)
                refused.push_back(module->ModuleID());
            module->address = position;
        }
        std::lock_guard lock(moduleListLock);
        removed = config->Modules[size_t(index)];
        config->Modules.erase(config->Modules.begin() + index);
    }
    delete removed;
    reportRefusedAddresses(refused);
}

void KyraxNetwork::ClearModules()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot clear modules whilst performing an Kyrax operation.");
    destroyModules();
    // Without a controller there is no bus to reset; the objects go all the
    // same.
    if (config->Connected)
        resetBus();
}

void KyraxNetwork::ClearTCons()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax.");
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot clear tcons whilst performing an Kyrax operation.");
    std::vector<eNetSpeed> speeds;
    {
        std::lock_guard lock(moduleListLock);
        speeds = config->AvailableSpeeds;
    }
    KyraxCommands commands;
    {
        // One sequence on the wire: the controller switches speed under it.
        auto exchange = LockExchange(config.get());
        for (const eNetSpeed speed : speeds) {
            config->SetControllerSpeedFn(speed);
            commands.KyraxClearTCon(config.get());
            commands.KyraxRst(config.get());
        }
        config->SetControllerSpeedFn(config->NetSpeed);
    }
    destroyModules();
}

void KyraxNetwork::ApplyRemap()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax");
    if (!claim.TakeIdle())
        throw std::runtime_error("Network must be idle before starting a remap operation.");

    std::vector<KyraxModule*> current;
    {
        std::lock_guard lock(moduleListLock);
        current = config->Modules;
    }
    const int n = int(current.size());
    std::vector<KyraxModule*> byIndex = current;
    std::stable_sort(byIndex.begin(), byIndex.end(), ModuleReMapOrder);
    for (size_t i = 0; i < byIndex.size(); ++i) {
        const int wanted = byIndex[i]->RemapIndex();
        if (wanted < -1 || wanted >= n)
            throw std::runtime_error("Remap index invalid.");
        if (wanted != -1 && i > 0 && byIndex[i - 1]->RemapIndex() == wanted)
            throw std::runtime_error("Duplicate remap index");
    }

    std::vector<KyraxModule*> positions(size_t(n), nullptr);
    for (KyraxModule* module : current)
        if (module->RemapIndex() != -1)
            positions[size_t(module->RemapIndex())] = module;
    auto freePosition = positions.begin();
    for (KyraxModule* module : current) {
        if (module->RemapIndex() != -1)
            continue;
        freePosition = std::find(freePosition, positions.end(), nullptr);
        *freePosition = module;
    }

    const eNetSpeed speed = config->NetSpeed;
    changeSpeed(eNetSpeed::Low);
    KyraxCommands commands;
    std::vector<std::string> refused;
    {
        // As in a deletion, readings on other threads see the modules before
        // the remap or after it, never one half-moved.
        auto exchange = LockExchange(config.get());
        for (int position = 0; position < n; ++position) {
            KyraxModule* module = positions[size_t(position)];
            if (module->Address() != position + 1 &&
                commands.KyraxSetAddr(config.get(), module->ModuleID(), position + 1).Status != 0)
                refused.push_back(module->ModuleID());
            module->address = position + 1;
            module->remapIndex = -1;
        }
        std::lock_guard lock(moduleListLock);
        std::sort(config->Modules.begin(), config->Modules.end(), ModuleAddressOrder);
    }
    restoreSpeed(speed);
    reportRefusedAddresses(refused);
}

} // namespace KyraxLibrary
