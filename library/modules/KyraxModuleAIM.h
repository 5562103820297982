// The analogue input module: a probe-like module that digitises a voltage or
// current. It has the digital probe's resolution and averaging and nothing
// else of its own; the laser kinds build on it.
#pragma once

#include "KyraxModuleDP.h"

namespace KyraxLibrary {

class KyraxModuleAIM : public KyraxModuleDP {
public:
    KyraxModuleAIM(NetworkConfiguration* network, int address);
};

} // namespace KyraxLibrary
