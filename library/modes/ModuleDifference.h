// One module's part in a difference collection: whether it takes part, which
// difference mode it supports, and the minimum, maximum and sum it kept.
#pragma once

#include "KyraxEnumerations.h"
#include "KyraxErrorCodes.h"

#include <cstdint>

namespace KyraxLibrary {

class KyraxModule;

class ModuleDifference {
public:
    explicit ModuleDifference(KyraxModule* module);

    int ReadingCount() const { return readingCount; }
    double Diff() const { return diff; }
    int DiffCounts() const { return diffCounts; }
    eKyraxErrors Error() const { return error; }
    bool Enabled() const { return enabled; }
    double Max() const { return max; }
    int MaxCounts() const { return maxCounts; }
    double Min() const { return min; }
    int MinCounts() const { return minCounts; }
    eDifferenceModeStatus Status() const { return status; }
    double Sum() const { return sum; }
    std::int64_t SumCounts() const { return sumCounts; }

    // ModeNone: the module cannot take part. Set by the module kind.
    eDifferenceMode DifferenceMode() const { return differenceMode; }
    void setDifferenceMode(eDifferenceMode mode) { differenceMode = mode; }

    // Leaving a collection is always allowed. Joining one throws
    // std::runtime_error while the network is busy, when the module has no
    // difference mode, or for a digital probe not at 14-bit resolution.
    void setEnabled(bool enable);

    // Reads the minimum, maximum (and, in Mode1, the sum and count) the
    // module kept since the collection started. A module or controller
    // failure is kept in Error() and the results read as zero; range marks in
    // the readings fold into Error() as UnderRange, OverRange or
    // OverAndUnderRange. Throws std::runtime_error when the module is not in
    // a running collection or has no difference mode.
    void ReadDifference();

private:
    // The network's collection starts the module and marks it read.
    friend class NetworkDifference;

    KyraxModule* module;
    eDifferenceMode differenceMode = eDifferenceMode::ModeNone;
    int readingCount = 0;
    double diff = 0.0;
    int diffCounts = 0;
    eKyraxErrors error = eKyraxErrors(0);
    bool enabled = false;
    double max = 0.0;
    int maxCounts = 0;
    double min = 0.0;
    int minCounts = 0;
    eDifferenceModeStatus status = eDifferenceModeStatus::None;
    double sum = 0.0;
    std::int64_t sumCounts = 0;
};

} // namespace KyraxLibrary
