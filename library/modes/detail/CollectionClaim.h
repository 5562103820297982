// Which of a collection's Start, Sample and Stop holds it. An application may
// call them from different threads; each claims the collection before it
// sends anything, so that only one of them talks to the modules at a time
// and none acts on a collection another is halfway through changing.
#pragma once

#include <condition_variable>
#include <mutex>

namespace KyraxLibrary::detail {

class CollectionClaim {
public:
    enum class Phase { Idle, Starting, Running, Sampling, Stopping };

    // Idle -> Starting without waiting: false when anything holds the
    // collection, which a start reports as the network being busy.
    bool claimStart();
    // Waits while a start or sample is under way, then Running -> `to`.
    // Returns the phase found when it could not claim: Idle or Stopping.
    Phase claimRunning(Phase to, bool& claimed);
    // Waits until a stop under way has ended.
    void waitForStop();
    // Ends the claim: the collection is now `to` (Idle or Running).
    void release(Phase to);

private:
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Idle;
};

} // namespace KyraxLibrary::detail
