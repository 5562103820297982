// Starts and stops a difference collection across the modules of one
// network and reads every enabled module's result at stop. One per network,
// owned by it.
//
// While a collection runs, the modules without difference enabled can still
// be read singly; the enabled ones and every other operation are refused.
#pragma once

#include "KyraxEnumerations.h"

namespace KyraxLibrary {

class KyraxNetwork;

class NetworkDifference {
public:
    explicit NetworkDifference(KyraxNetwork* network);
    NetworkDifference(const NetworkDifference&) = delete;
    NetworkDifference& operator=(const NetworkDifference&) = delete;

    // Throws std::runtime_error, before anything is sent, when the network
    // is busy, an enabled module cannot take part, or none is enabled.
    void Start();
    // Ends a running collection and reads each enabled module's result into
    // its Difference(); does nothing when none runs. A module whose read
    // fails keeps the failure in its Error() and the others are still read.
    // The network is idle again before anything is thrown.
    void Stop();
    // Modules whose difference is enabled now.
    int Count() const;
    eDifferenceModeStatus Status() const { return status; }

private:
    KyraxNetwork* network;
    eDifferenceModeStatus status = eDifferenceModeStatus::None;
};

} // namespace KyraxLibrary
