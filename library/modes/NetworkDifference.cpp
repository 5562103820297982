#include "NetworkDifference.h"

#include "KyraxCommands.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "KyraxNetwork.h"
#include "ModuleDifference.h"
#include "detail/CollectionClaim.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

namespace KyraxLibrary {

namespace {

// Time the modules need to act on the broadcast start or stop.
constexpr std::chrono::milliseconds BroadcastSettle{1};

std::vector<KyraxModule*> enabledModules(const KyraxNetwork* network)
{
    std::vector<KyraxModule*> enabled;
    for (int i = 0; i < network->ModuleCount(); ++i) {
        KyraxModule* module = network->GetModule(unsigned(i));
        if (module->Difference()->Enabled())
            enabled.push_back(module);
    }
    return enabled;
}

} // namespace

NetworkDifference::NetworkDifference(KyraxNetwork* owner)
    : network(owner), claim(std::make_unique<detail::CollectionClaim>())
{
}

NetworkDifference::~NetworkDifference() = default;

int NetworkDifference::Count() const { return int(enabledModules(network).size()); }

void NetworkDifference::Start()
{
    using Phase = detail::CollectionClaim::Phase;
    NetworkConfiguration* config = network->Configuration();
    // The collection first, so that a Stop waits for the modules to be
    // started instead of stopping them halfway; then the network at once,
    // which keeps other operations off the bus while the modules are being
    // prepared.
    if (!claim->claimStart())
        throw std::runtime_error("Cannot start a difference operation whilst performing an kyrax operation");
    eOperationState idle = eOperationState::Idle;
    if (!config->OperationState.compare_exchange_strong(idle, eOperationState::DifferenceActive)) {
        claim->release(Phase::Idle);
        throw std::runtime_error("Cannot start a difference operation whilst performing an kyrax operation");
    }
    try {
        const std::vector<KyraxModule*> modules = enabledModules(network);
        for (KyraxModule* module : modules) {
            if (!module->DifferenceModeCapable())
                throw std::runtime_error("Difference enabled module is not difference mode capable!");
            if (auto* probe = dynamic_cast<KyraxModuleDP*>(module);
                probe && probe->Resolution() != eResolution::res14Bit)
                throw std::runtime_error(module->ModuleID() + " is not set to 14bit resolution.");
        }
        if (modules.empty())
            throw std::runtime_error("No modules difference enabled");

        KyraxCommands commands;
        for (KyraxModule* module : modules) {
            // Prepares the module; whatever it answers, the read at stop tells.
            commands.KyraxDifference(config, module->Address());
            ModuleDifference* difference = module->Difference();
            difference->clearError();
            difference->status = eDifferenceModeStatus::Started;
        }
        commands.KyraxStartDiff(config);
        std::this_thread::sleep_for(BroadcastSettle);
    } catch (...) {
        config->OperationState = eOperationState::Idle;
        claim->release(Phase::Idle);
        throw;
    }
    status = eDifferenceModeStatus::Started;
    claim->release(Phase::Running);
}

void NetworkDifference::Stop()
{
    using Phase = detail::CollectionClaim::Phase;
    bool claimed = false;
    if (claim->claimRunning(Phase::Stopping, claimed) == Phase::Stopping && !claimed) {
        // Another thread is stopping this collection: done when it is.
        claim->waitForStop();
        return;
    }
    if (!claimed)
        return;
    NetworkConfiguration* config = network->Configuration();
    try {
        runStop();
    } catch (...) {
        status = eDifferenceModeStatus::Stopped;
        config->OperationState = eOperationState::Idle;
        claim->release(Phase::Idle);
        throw;
    }
    claim->release(Phase::Idle);
}

void NetworkDifference::runStop()
{
    NetworkConfiguration* config = network->Configuration();
    KyraxCommands commands;
    commands.KyraxStopDiff(config);
    std::this_thread::sleep_for(BroadcastSettle);

    const std::vector<KyraxModule*> modules = enabledModules(network);
    // A module that cannot be read at all must not keep the network in
    // difference mode: the others are read, the network is freed, and then
    // the first such failure is passed on.
    std::exception_ptr firstFailure;
    for (KyraxModule* module : modules) {
        ModuleDifference* difference = module->Difference();
        try {
            difference->ReadDifference();
        } catch (const std::runtime_error&) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
        difference->status = eDifferenceModeStatus::Reset;
    }

    // Each module takes one plain reading after its collection; the value is
    // not wanted, and neither is what the module says about it. Still on
    // this collection's claim of the network, so that no other operation
    // shares the bus with these readings.
    for (KyraxModule* module : modules) {
        switch (module->Difference()->DifferenceMode()) {
        case eDifferenceMode::Mode1: commands.KyraxRead1(config, module->Address()); break;
        case eDifferenceMode::Mode2: commands.KyraxRead2(config, module->Address()); break;
        default: break;
        }
    }
    std::this_thread::sleep_for(BroadcastSettle);
    // Stopped before the network is free: a start that follows at once never
    // has its status overwritten by this stop.
    status = eDifferenceModeStatus::Stopped;
    config->OperationState = eOperationState::Idle;
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

} // namespace KyraxLibrary
