// Preparing, starting and stopping a dynamic collection, and the threads a
// collection leaves behind.
#include "KyraxDynamic.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxNetwork.h"
#include "NetworkConfiguration.h"
#include "detail/DynamicStreamSession.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace KyraxLibrary {

namespace {

// Time the modules need between the stop broadcasts at the end of a stream.
constexpr std::chrono::microseconds StopSettle{20};
// StopDynamic looks at the state again after this long even without a
// signal from the decoder.
constexpr std::chrono::milliseconds CompleteRecheck{10};

eSetModeMode setModeFor(eDynamicRate rate)
{
    switch (rate) {
    case eDynamicRate::Rate4K: return eSetModeMode::DynamicRate4K;
    case eDynamicRate::Rate2K: return eSetModeMode::DynamicRate2K;
    case eDynamicRate::Rate1K: return eSetModeMode::DynamicRate1K;
    default: return eSetModeMode::DynamicModuleCount;
    }
}

} // namespace

std::string KyraxDynamic::Dynamic_Setup(eDynamicRate rate, int value, int index)
{
    const bool fixedRate =
        rate == eDynamicRate::Rate4K || rate == eDynamicRate::Rate2K || rate == eDynamicRate::Rate1K;
    const KyraxStatusValue result =
        KyraxCommands().KyraxSetMode(network->Configuration(), index + 1, setModeFor(rate), fixedRate ? 0 : value);
    if (result.Status == 0)
        return {};
    return "Failed to set module into dynamic mode for module at index : " + std::to_string(index) + ".\n" +
           GetErrorDescriptionInternal(result.Status) + "\n.";
}

void KyraxDynamic::PostValidatePrepare()
{
    std::string problems;
    for (int index = 0; index < numberOfModules; ++index)
        problems += Dynamic_Setup(dynamicRate, numberOfModules, index);
    if (!problems.empty())
        throw std::runtime_error(problems);
    if (dynamicMode == eDynamicMode::External)
        if (KyraxModule* master = masterModule()) {
            const std::string problem = master->SetupDynamicMaster(numberOfModules, collectionSize, dynamicRate);
            if (!problem.empty())
                throw std::runtime_error(problem);
        }
}

void KyraxDynamic::Prepare()
{
    NetworkConfiguration* config = network->Configuration();
    if (config->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot prepare dynamic whilst the network is busy.\n");
    const eDynamicState state = config->DynamicState;
    if (state == eDynamicState::Prepared || state == eDynamicState::Reading)
        throw std::runtime_error("Cannot start dynamic whilst a dynamic collection is in progress.\n");
    const std::string problems = ValidateDynamic();
    if (!problems.empty()) {
        config->DynamicState = eDynamicState::Inactive;
        throw std::runtime_error(problems);
    }
    PostValidatePrepare();
    config->DynamicState = eDynamicState::Prepared;
}

void KyraxDynamic::ClearPrepared()
{
    eDynamicState prepared = eDynamicState::Prepared;
    network->Configuration()->DynamicState.compare_exchange_strong(prepared, eDynamicState::Inactive);
}

void KyraxDynamic::StartDynamic() { StartDynamic(nullptr); }

void KyraxDynamic::StartDynamic(void (*callback)(int))
{
    NetworkConfiguration* config = network->Configuration();
    config->DynamicCallback = callback;
    if (!network->IsConnected() || !enabled)
        return;
    if (!network->DynamicCapable() && !network->Dynamic2Capable())
        throw std::runtime_error("Network configuration is not dynamic capable.");
    if (stopping > 0)
        throw std::runtime_error("Cannot start dynamic whilst StopDynamic is ending the collection; start again "
                                 "once it has returned.");
    if (config->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot start dynamic whilst performing another Kyrax operation.");
    if (config->DynamicState != eDynamicState::Prepared)
        throw std::runtime_error("Dynamic must be prepared before starting a collection.");
    const std::string problems = ValidateDynamic();
    if (!problems.empty())
        throw std::runtime_error(problems);
    StartDynamicValidated();
}

void KyraxDynamic::StartDynamicValidated()
{
    NetworkConfiguration* config = network->Configuration();
    sDynamicMode mode;
    mode.collectionSize = collectionSize == 0 ? -1 : collectionSize;
    mode.numberOfModules = numberOfModules;
    mode.rate = dynamicRate;
    mode.externalMaster = dynamicMode == eDynamicMode::External;
    mode.interval = dynamicInterval;
    if (dynamicRate == eDynamicRate::Dynamic2Custom && dynamicInterval == 0)
        mode.interval = numberOfModules < MinAtRate(network) ? 256 : 0;

    // The last collection's threads go before its data does.
    JoinThreads();
    // The network is claimed before the threads exist: a collection that
    // ends at once returns the network to Idle, and that must not be undone
    // by marking it busy afterwards. Claimed, not just marked: an operation
    // that another thread began since the check above keeps the network.
    eOperationState idle = eOperationState::Idle;
    if (!config->OperationState.compare_exchange_strong(idle, eOperationState::DynamicActive))
        throw std::runtime_error("Cannot start dynamic whilst performing another Kyrax operation.");
    try {
        {
            auto fresh = std::make_shared<KyraxDynamicData>(config, numberOfModules);
            std::lock_guard lock(dataHandleLock);
            data.swap(fresh);
            // The previous data goes with `fresh` once the lock is released,
            // unless a SharedDynamicData() holder keeps it.
        }
        neverStarted = false;
        config->DynamicState = eDynamicState::Reading;
        // The new session is stored before a decoder that looks at it (a
        // callback that stops or restarts) can take the lock.
        std::lock_guard lock(threadsLock);
        session = std::make_unique<detail::DynamicStreamSession>(
            config, config->OpenDynamicStreamFn(), mode,
            detail::DynamicCollectionTarget{SharedDynamicData(), callbackFailures, completionLock, completionChanged});
        // The session cleared the stop request. A StopDynamic that began
        // after the start's own check still ends this collection: its
        // request is set again here, or (once this lock is free) by the stop
        // itself, before anyone can join these threads.
        if (stopping > 0)
            config->DynamicStopRequest = true;
    } catch (...) {
        // Nothing streams; the modules are still in dynamic mode, so the
        // collection stays prepared for another start.
        JoinThreads();
        config->DynamicState = eDynamicState::Prepared;
        config->OperationState = eOperationState::Idle;
        throw;
    }
}

void KyraxDynamic::StopDynamic()
{
    NetworkConfiguration* config = network->Configuration();
    if (!network->IsConnected() || !enabled || neverStarted)
        return;
    // Starts are refused from here on. A completion callback already past
    // that check may still start one collection; it is ended as well.
    ++stopping;
    do {
        {
            std::unique_lock lock(completionLock);
            while (config->DynamicState == eDynamicState::Reading) {
                // Again at each look: a start clears the request.
                config->DynamicStopRequest = true;
                completionChanged.wait_for(lock, CompleteRecheck);
            }
        }
        // Waits for the completion callback, too.
        JoinThreads();
    } while (config->DynamicState == eDynamicState::Reading);
    --stopping;
}

void KyraxDynamic::StopCommands()
{
    NetworkConfiguration* config = network->Configuration();
    const bool external = config->DynamicMode.externalMaster;
    KyraxCommands commands;
    std::this_thread::sleep_for(StopSettle);
    for (int times = external ? 2 : 1; times > 0; --times) {
        commands.KyraxControl(config, eKyraxControlAction::DynamicStop);
        std::this_thread::sleep_for(StopSettle);
    }
    if (external)
        if (KyraxModule* master = masterModule())
            master->ClearDynamicMaster();
}

void KyraxDynamic::JoinThreads()
{
    std::unique_ptr<detail::DynamicStreamSession> ending[2];
    {
        std::lock_guard lock(threadsLock);
        std::unique_ptr<detail::DynamicStreamSession>* held[] = {&retiredSession, &session};
        std::unique_ptr<detail::DynamicStreamSession> kept;
        int count = 0;
        for (auto* handle : held) {
            if (!*handle)
                continue;
            if ((*handle)->DecodesOnThisThread())
                // The decoder itself, in its completion callback: it touches
                // nothing after the callback returns, and is joined next time.
                kept = std::move(*handle);
            else
                ending[count++] = std::move(*handle);
        }
        retiredSession = std::move(kept);
    }
    // Joined outside the lock: a decoder still in its callback may start the
    // next collection, which needs the lock.
    for (auto& ended : ending)
        ended.reset();
}

bool KyraxDynamic::HoldsStreamThreads()
{
    std::lock_guard lock(threadsLock);
    return session || retiredSession;
}

void KyraxDynamic::EndCollection()
{
    NetworkConfiguration* config = network->Configuration();
    // A completion callback already under way when the abort is raised may
    // still start the next collection before its decoder is joined; that
    // one is ended as well.
    bool threads;
    do {
        {
            std::lock_guard lock(threadsLock);
            threads = session != nullptr;
            if (threads) {
                config->DynamicAbort = true;
                config->DynamicStopRequest = true;
                session->Wake();
            }
        }
        JoinThreads();
    } while (threads);
    std::lock_guard lock(threadsLock);
    // Destroyed from its own callback: the decoder ends right after it and
    // uses nothing of the network on the way out.
    if (retiredSession) {
        retiredSession->ReleaseDecoder();
        retiredSession.reset();
    }
}

} // namespace KyraxLibrary
