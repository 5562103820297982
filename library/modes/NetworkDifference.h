// Starts and stops a difference collection across the modules of one
// network and reads every enabled module's result at stop. One per network,
// owned by it.
//
// While a collection runs, the modules without difference enabled can still
// be read singly; the enabled ones and every other operation are refused.
//
// From other threads: Start and Stop may be called from different threads
// and take turns on the bus. A Stop that meets a start under way waits for
// it and then stops the collection it started; a Stop that meets another
// Stop returns once that one has read every module. Status() and each
// module's results may be read at any time: a stop replaces a module's
// results as a whole (ModuleDifference::Results()).
#pragma once

#include "KyraxEnumerations.h"

#include <atomic>
#include <memory>

namespace KyraxLibrary {

class KyraxNetwork;

namespace detail {
class CollectionClaim;
}

class NetworkDifference {
public:
    explicit NetworkDifference(KyraxNetwork* network);
    ~NetworkDifference();
    NetworkDifference(const NetworkDifference&) = delete;
    NetworkDifference& operator=(const NetworkDifference&) = delete;

    // Throws std::runtime_error, before anything is sent, when the network
    // is busy, an enabled module cannot take part, or none is enabled.
    void Start();
    // Ends a running collection and reads each enabled module's result into
    // its Difference(); does nothing when none runs. A module whose read
    // fails keeps the failure in its Error() and the others are still read.
    // The network is idle again before anything is thrown; it stays busy
    // until each module has also taken the single reading that ends its
    // collection.
    void Stop();
    // Modules whose difference is enabled now.
    int Count() const;
    eDifferenceModeStatus Status() const { return status; }

private:
    void runStop();

    KyraxNetwork* network;
    std::unique_ptr<detail::CollectionClaim> claim;
    std::atomic<eDifferenceModeStatus> status{eDifferenceModeStatus::None};
};

} // namespace KyraxLibrary
