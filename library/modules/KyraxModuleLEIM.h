// The encoder interface module of the second type: it behaves exactly as the
// first.
#pragma once

#include "KyraxModuleEIM.h"

namespace KyraxLibrary {

class KyraxModuleLEIM : public KyraxModuleEIM {
public:
    KyraxModuleLEIM(NetworkConfiguration* network, int address);
};

} // namespace KyraxLibrary
