#include "detail/OperationClaim.h"

namespace KyraxLibrary::detail {

OperationClaim::OperationClaim(std::mutex& operationLock, std::atomic<eOperationState>& operationState)
    : serial(operationLock), state(operationState)
{
}

OperationClaim::~OperationClaim() { Release(); }

bool OperationClaim::TakeIdle(eOperationState as)
{
    if (taken != eOperationState::Idle)
        return true;
    eOperationState idle = eOperationState::Idle;
    if (!state.compare_exchange_strong(idle, as))
        return false;
    taken = as;
    return true;
}

void OperationClaim::Release()
{
    if (taken == eOperationState::Idle)
        return;
    // Only the state this claim set goes back: a teardown may have forced
    // Idle already.
    eOperationState expected = taken;
    state.compare_exchange_strong(expected, eOperationState::Idle);
    taken = eOperationState::Idle;
}

} // namespace KyraxLibrary::detail
