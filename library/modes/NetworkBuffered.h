// Runs a buffered collection across the modules of one network: puts the
// enabled modules into buffered mode, triggers samples and collects the
// modules' buffers at stop. One per network, owned by it.
#pragma once

#include "KyraxEnumerations.h"

namespace KyraxLibrary {

class KyraxNetwork;

class NetworkBuffered {
public:
    explicit NetworkBuffered(KyraxNetwork* network);
    NetworkBuffered(const NetworkBuffered&) = delete;
    NetworkBuffered& operator=(const NetworkBuffered&) = delete;

private:
    KyraxNetwork* network;
};

} // namespace KyraxLibrary
