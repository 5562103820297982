// One module's part in a difference collection: whether it takes part, which
// difference mode it supports, and the minimum, maximum and sum it kept.
#pragma once

#include "KyraxEnumerations.h"
#include "KyraxErrorCodes.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace KyraxLibrary {

class KyraxModule;

// What one module kept during a difference collection, as read at one stop.
struct DifferenceResults {
    int readingCount = 0;
    double diff = 0.0;
    int diffCounts = 0;
    eKyraxErrors error = eKyraxErrors(0);
    double max = 0.0;
    int maxCounts = 0;
    double min = 0.0;
    int minCounts = 0;
    double sum = 0.0;
    std::int64_t sumCounts = 0;
};

class ModuleDifference {
public:
    explicit ModuleDifference(KyraxModule* module);

    // A stop on another thread replaces the results as a whole: Results()
    // gives one stop's set; the single accessors each give one value of the
    // set current when they are called.
    DifferenceResults Results() const;
    int ReadingCount() const { return Results().readingCount; }
    double Diff() const { return Results().diff; }
    int DiffCounts() const { return Results().diffCounts; }
    eKyraxErrors Error() const { return Results().error; }
    bool Enabled() const { return enabled; }
    double Max() const { return Results().max; }
    int MaxCounts() const { return Results().maxCounts; }
    double Min() const { return Results().min; }
    int MinCounts() const { return Results().minCounts; }
    eDifferenceModeStatus Status() const { return status; }
    double Sum() const { return Results().sum; }
    std::int64_t SumCounts() const { return Results().sumCounts; }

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

    // A new collection starts with no error; the other results stay until
    // the module is read.
    void clearError();

    KyraxModule* module;
    std::atomic<eDifferenceMode> differenceMode{eDifferenceMode::ModeNone};
    mutable std::mutex resultsLock; // guards results
    DifferenceResults results;
    std::atomic<bool> enabled{false};
    std::atomic<eDifferenceModeStatus> status{eDifferenceModeStatus::None};
};

} // namespace KyraxLibrary
