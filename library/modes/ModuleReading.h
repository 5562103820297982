// One collected reading, as buffered and dynamic collections hand it back.
#pragma once

#include "KyraxErrorCodes.h"

#include <cstdint>

namespace KyraxLibrary {

struct ModuleReading {
    eKyraxErrors error = eKyraxErrors(0);
    std::int32_t counts = 0;
    double units = 0.0;
};

static_assert(sizeof(ModuleReading) == 16, "a collected reading is a 16-byte record");

} // namespace KyraxLibrary
