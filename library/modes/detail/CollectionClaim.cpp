#include "detail/CollectionClaim.h"

namespace KyraxLibrary::detail {

bool CollectionClaim::claimStart()
{
    std::lock_guard held(lock);
    if (phase != Phase::Idle)
        return false;
    phase = Phase::Starting;
    return true;
}

CollectionClaim::Phase CollectionClaim::claimRunning(Phase to, bool& claimed)
{
    std::unique_lock held(lock);
    // A start or a sample trigger ends within the bus's reply timeouts; the
    // caller acts on what it leaves behind.
    changed.wait(held, [this] { return phase != Phase::Starting && phase != Phase::Sampling; });
    claimed = phase == Phase::Running;
    if (claimed)
        phase = to;
    return phase;
}

void CollectionClaim::waitForStop()
{
    std::unique_lock held(lock);
    changed.wait(held, [this] { return phase != Phase::Stopping; });
}

void CollectionClaim::release(Phase to)
{
    {
        std::lock_guard held(lock);
        phase = to;
    }
    changed.notify_all();
}

} // namespace KyraxLibrary::detail
