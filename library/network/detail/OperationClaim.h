// One operation at a time on a network. Every operation of the network that
// sends commands or changes its modules holds a claim for its whole run:
// the claim first waits for the network's operation before it (discovery,
// speed changes, readbursts, connecting and disconnecting run one after the
// other, never side by side), then takes the operation state from Idle, so
// that a collection or a module read started on another thread meanwhile is
// refused instead of cutting in.
#pragma once

#include "NetworkConfiguration.h"

#include <atomic>
#include <mutex>

namespace KyraxLibrary::detail {

class OperationClaim {
public:
    // Waits for the network's running operation to end.
    OperationClaim(std::mutex& operationLock, std::atomic<eOperationState>& state);
    // Returns the network to Idle when this claim took it.
    ~OperationClaim();
    OperationClaim(const OperationClaim&) = delete;
    OperationClaim& operator=(const OperationClaim&) = delete;

    // Takes the network from Idle as `as`; false when a collection or a
    // notify owns it. True at once when this claim holds the network
    // already.
    bool TakeIdle(eOperationState as = eOperationState::NetworkOperation);
    // Gives the network back to Idle before the claim ends.
    void Release();
    // Leaves the state taken for a thread that gives the network back
    // itself.
    void HandOver() { taken = eOperationState::Idle; }

private:
    std::lock_guard<std::mutex> serial;
    std::atomic<eOperationState>& state;
    eOperationState taken = eOperationState::Idle;
};

} // namespace KyraxLibrary::detail
