// Starts and stops a difference collection across the modules of one
// network and reads every enabled module's result at stop. One per network,
// owned by it.
#pragma once

#include "KyraxEnumerations.h"

namespace KyraxLibrary {

class KyraxNetwork;

class NetworkDifference {
public:
    explicit NetworkDifference(KyraxNetwork* network);
    NetworkDifference(const NetworkDifference&) = delete;
    NetworkDifference& operator=(const NetworkDifference&) = delete;

private:
    KyraxNetwork* network;
};

} // namespace KyraxLibrary
