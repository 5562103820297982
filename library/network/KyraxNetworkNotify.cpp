// Waiting for a module that announces itself. The wait runs in a thread the
// network owns and joins; the caller's thread and it meet only through the
// operation state, the connection flag and the module list's lock.
#include "KyraxCommands.h"
#include "KyraxErrorCodes.h"
#include "KyraxNetwork.h"

#include <iostream>
#include <stdexcept>
#include <system_error>

namespace KyraxLibrary {

void KyraxNetwork::BeginNotifying()
{
    if (!config->Connected || config->OperationState != eOperationState::Idle)
        throw std::runtime_error("Network must be connected and idle before commencing an Kyrax Identify");
    // An earlier notify's thread has returned the network to Idle as its
    // last step; it is finished, or about to be.
    if (notifyThread.joinable())
        notifyThread.join();
    const eNetSpeed speed = config->NetSpeed;
    setNetSpeed(eNetSpeed::Low);
    config->OperationState = eOperationState::Notifying;
    try {
        notifyThread = std::thread(&KyraxNetwork::NotifyProcess, this, speed);
    } catch (const std::system_error&) {
        config->OperationState = eOperationState::Idle;
        throw;
    }
}

bool KyraxNetwork::Notifying() const
{
    const eOperationState state = config->OperationState;
    return (state == eOperationState::Notifying || state == eOperationState::NotifyEnding) && config->Connected;
}

void KyraxNetwork::CancelNotifying() { endNotifyThread(); }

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
                const int status = AddModuleInternal(announced.Identity(), "");
                if (status != 0)
                    std::cerr << "Module " << announced.Identity() << " announced itself but did not take address "
                              << ModuleCount() + 1 << " (status " << status << "); it was not added." << std::endl;
                break;
            }
            // Nobody announced within the controller's wait: ask again.
            if (announced.Status != int(eKyraxErrors::Timeout))
                break;
        }
    } catch (const std::exception& e) {
        std::cerr << "Notify ended without adding a module: " << e.what() << std::endl;
    }
    config->OperationState = eOperationState::NotifyEnding;
    try {
        restoreSpeed(speed);
    } catch (const std::exception& e) {
        std::cerr << "Notify could not restore the network speed: " << e.what() << std::endl;
    }
    config->OperationState = eOperationState::Idle;
}

} // namespace KyraxLibrary
