// Finding modules and adding them: by the identity the caller knows, by
// pinging the unaddressed ones, and by identifying the ones that already
// answer at the next free address.
#include "KyraxCommands.h"
#include "KyraxErrorCodes.h"
#include "KyraxModuleAGM.h"
#include "KyraxModuleDP.h"
#include "KyraxNetwork.h"

#include "detail/AirGaugeInit.h"
#include "detail/DiscoveryRecords.h"
#include "detail/ModuleFactory.h"
#include "detail/OperationClaim.h"

#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

using std::chrono::milliseconds;

constexpr int PingSlots = 32;
// A ping stops looking once the network holds this many modules.
constexpr int PingModuleCeiling = 200;
// A slot is given up after this many answers that add nothing, or this many
// silences.
constexpr int PingMissLimit = 30;
constexpr int PingTimeoutLimit = 2;
constexpr milliseconds PingTimeoutPause{30};
constexpr milliseconds PingRefusalPause{100};
constexpr milliseconds PingSettle{70};

} // namespace

void KyraxNetwork::restoreSpeed(eNetSpeed speed)
{
    if (SpeedAvailable(speed))
        changeSpeed(speed);
}

int KyraxNetwork::AddModuleInternal(std::string moduleId, std::string moduleName)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    // The notify thread adds the module it hears of; another one added
    // meanwhile could take the address it is about to give.
    if (!claim.TakeIdle())
        throw std::runtime_error("Cannot add a module during an Kyrax operation");
    return addModule(std::move(moduleId), std::move(moduleName));
}

int KyraxNetwork::addModule(std::string moduleId, std::string moduleName)
{
    if (ModuleCount() >= config->MaxModules)
        throw std::runtime_error("Network module limit exceeded.");
    if (GetModuleByID(moduleId) != nullptr)
        throw std::runtime_error("Attempting to add a duplicate module to the network");

    const int address = ModuleCount() + 1;
    KyraxCommands commands;
    const KyraxStatusValue assigned = commands.KyraxSetAddr(config.get(), moduleId, address);
    if (assigned.Status != 0)
        return assigned.Status;
    const KyraxModuleIdentity identity = commands.KyraxIdentify(config.get(), address);
    if (identity.Status != 0) {
        // A module without its identity could never be looked up or
        // re-addressed; it gives its address back and is not added.
        commands.KyraxClr(config.get(), address);
        return identity.Status;
    }
    // A module silent to get-info is a first-generation probe: the status
    // marks it so.
    const KyraxModuleInfo info = commands.KyraxGetInfo(config.get(), address);
    auto readType = std::make_unique<KyraxReadType>();
    detail::SetupReadType(*readType, identity, info, info.Status);

    std::unique_ptr<KyraxModule> module = detail::CreateModule(readType->moduleType, config.get(), address);
    module->setModuleName(std::move(moduleName));
    module->setReadType(std::move(readType));
    setModuleCapabilities(module.get());
    if (auto* probe = dynamic_cast<KyraxModuleDP*>(module.get()))
        probe->readDefaultAveraging();
    if (auto* gauge = dynamic_cast<KyraxModuleAGM*>(module.get()))
        detail::agm_init(gauge);

    std::lock_guard lock(moduleListLock);
    config->Modules.push_back(module.get());
    module.release();
    return 0;
}

void KyraxNetwork::AddModule(std::string moduleId, std::string moduleName)
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax!");
    if (!claim.TakeIdle()) {
        // A running notify passes the first check and is refused by the
        // speed change, as the switch to Low is.
        if (config->OperationState == eOperationState::Notifying)
            throw std::runtime_error("Cannot change network speed whilst performing an Kyrax operation.");
        throw std::runtime_error("Cannot add a module during an Kyrax operation");
    }
    const eNetSpeed speed = config->NetSpeed;
    changeSpeed(eNetSpeed::Low);
    const int status = addModule(moduleId, std::move(moduleName));
    restoreSpeed(speed);
    if (status != 0)
        throw std::runtime_error("Module Identity " + moduleId + ". Unable to add module.");
}

int KyraxNetwork::Ping()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    const int before = ModuleCount();
    if (!config->Connected)
        throw std::runtime_error("Network not connected.");
    if (!claim.TakeIdle())
        throw std::runtime_error("Network busy. Network must not be performing an operation during a ping.");
    const eNetSpeed speed = config->NetSpeed;
    changeSpeed(eNetSpeed::Low);

    KyraxCommands commands;
    for (int slot = 0; slot < PingSlots && ModuleCount() < PingModuleCeiling; ++slot) {
        int misses = 0;
        int timeouts = 0;
        while (misses < PingMissLimit && timeouts < PingTimeoutLimit && ModuleCount() < PingModuleCeiling) {
            const KyraxPingReply reply = commands.Ping(config.get(), (unsigned char)slot);
            if (reply.Status == int(eKyraxErrors::Timeout)) {
                std::this_thread::sleep_for(PingTimeoutPause);
                ++timeouts;
                continue;
            }
            if (reply.Status != 0) {
                std::this_thread::sleep_for(PingRefusalPause);
                ++misses;
                continue;
            }
            if (!reply.CheckPasses() || GetModuleByID(reply.Identity()) != nullptr) {
                std::this_thread::sleep_for(PingSettle);
                ++misses;
                continue;
            }
            if (config->MaxModules <= ModuleCount())
                throw std::runtime_error("Module Limit Reached");
            const KyraxStatusValue assigned =
                commands.KyraxSetAddr(config.get(), reply.Identity(), ModuleCount() + 1);
            std::this_thread::sleep_for(PingSettle);
            // A module that could not be added answers the next ping again;
            // counting it as a miss keeps the slot's search finite.
            if (assigned.Status != 0 || addModule(reply.Identity(), "") != 0) {
                std::this_thread::sleep_for(PingSettle);
                ++misses;
                continue;
            }
            misses = 0;
            timeouts = 0;
        }
    }
    restoreSpeed(speed);
    return ModuleCount() - before;
}

int KyraxNetwork::FindHotswapped()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    if (!config->Connected)
        throw std::runtime_error("Not connected to Kyrax");
    if (!claim.TakeIdle())
        throw std::runtime_error("Network must be idle before commencing an identify operation.");
    const int before = ModuleCount();
    const eNetSpeed speed = config->NetSpeed;
    changeSpeed(eNetSpeed::Low);

    KyraxCommands commands;
    for (int probe = 0; probe < config->MaxModules; ++probe) {
        const KyraxModuleIdentity identity = commands.KyraxIdentify(config.get(), ModuleCount() + 1);
        if (identity.Status != 0)
            break;
        // Addresses are dense: a module that cannot be taken at this address
        // blocks every address behind it.
        if (addModule(identity.Identity(), "") != 0)
            break;
    }
    restoreSpeed(speed);
    return ModuleCount() - before;
}

} // namespace KyraxLibrary
