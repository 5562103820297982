// From a stored dynamic reading to the counts, condition and units of the
// module it came from: shared by the collection's data and the readings
// taken from it.
#pragma once

#include "KyraxDynamicReadings.h"

namespace KyraxLibrary::detail {

struct DynamicCounts {
    eKyraxErrors error;
    std::int32_t counts;
};

// The reading's counts and condition: the low 23 bits as a signed number,
// or, for modules that mark their range (digital probes), full scale with
// OverRange and 0 with UnderRange. Throws std::runtime_error when the module
// at moduleIndex is no longer on the network.
DynamicCounts DynamicReadingCounts(const NetworkConfiguration* network, int moduleIndex, sDynamicReadingData record);

// The same with the units of the module's reading format.
ModuleReading DynamicReadingItem(const NetworkConfiguration* network, int moduleIndex, sDynamicReadingData record);

} // namespace KyraxLibrary::detail
