// Waiting for a module that announces itself. The wait runs in a thread the
// network owns and joins; the caller's threads and it meet only through the
// operation state, the connection flag and the module list's lock. The
// thread itself never waits for the operation lock: whoever ends a notify
// holds that lock while it joins the thread.
#include "KyraxCommands.h"
#include "KyraxProblemReport.h"
#include "KyraxErrorCodes.h"
#include "KyraxNetwork.h"

#include "detail/OperationClaim.h"

#include <string>
#include <stdexcept>

namespace KyraxLibrary {

void KyraxNetwork::BeginNotifying()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    // The notify owns the network from here; a collection started on
    // another thread meanwhile is refused.
    if (!config->Connected || !claim.TakeIdle(eOperationState::Notifying))
        throw std::runtime_error("Network must be connected and idle before commencing an Kyrax Identify");
    // An earlier notify's thread has returned the network to Idle as its
    // last step; it is finished, or about to be.
    if (notifyThread.joinable())
        notifyThread.join();
    const eNetSpeed speed = config->NetSpeed;
    changeSpeed(eNetSpeed::Low);
    notifyThread = std::thread(&KyraxNetwork::NotifyProcess, this, speed);
    // From here the thread owns the network and returns it to Idle when it
    // ends.
    claim.HandOver();
}

bool KyraxNetwork::Notifying() const
{
    const eOperationState state = config->OperationState;
    return (state == eOperationState::Notifying || state == eOperationState::NotifyEnding) && config->Connected;
}

void KyraxNetwork::CancelNotifying()
{
    detail::OperationClaim claim(operationLock, config->OperationState);
    endNotifyThread();
}

void KyraxNetwork::endNotifyThread()
{
    eOperationState expected = eOperationState::Notifying;
    config->OperationState.compare_exchange_strong(expected, eOperationState::NotifyEnding);
    // The thread ends its current wait for an announcement (bounded by the
    // transport's answer limit), restores the speed and sets Idle.
    if (notifyThread.joinable())
        notifyThread.join();
}

void KyraxNetwork::NotifyProcess(eNetSpeed speed)
{
    try {
        KyraxCommands commands;
        while (config->OperationState == eOperationState::Notifying && config->Connected) {
            const KyraxIdentityText announced = commands.KyraxNotify(config.get());
            if (announced.Status == 0) {
                const int status = addModule(announced.Identity(), "");
                if (status != 0)
                    ReportProblem(config.get(), "Module " + announced.Identity() +
                                                    " announced itself but did not take address " +
                                                    std::to_string(ModuleCount() + 1) + " (status " +
                                                    std::to_string(status) + "); it was not added.");
                break;
            }
            // Nobody announced within the controller's wait: ask again.
            if (announced.Status != int(eKyraxErrors::Timeout))
                break;
        }
    } catch (const std::exception& e) {
        ReportProblem(config.get(), std::string("Notify ended without adding a module: ") + e.what());
    }
    config->OperationState = eOperationState::NotifyEnding;
    try {
        restoreSpeed(speed);
    } catch (const std::exception& e) {
        ReportProblem(config.get(), std::string("Notify could not restore the network speed: ") + e.what());
    }
    config->OperationState = eOperationState::Idle;
}

} // namespace KyraxLibrary
