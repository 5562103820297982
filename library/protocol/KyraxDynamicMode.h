// The settings of a dynamic collection as the dynamic controller hands them to
// the transport when the collection starts.
#pragma once

#include "KyraxEnumerations.h"

#include <cstdint>

namespace KyraxLibrary {

struct sDynamicMode {
    std::int32_t collectionSize = -1; // -1: until stopped
    std::int32_t numberOfModules = 0;
    eDynamicRate rate = eDynamicRate::Rate4K;
    bool externalMaster = false;
    std::int32_t interval = 0; // microseconds
};

} // namespace KyraxLibrary
