// What kyrax dynamic makes of the samples as they are taken from running
// collections: every sample of every module written as it arrives, or
// running statistics per module written once the collections have ended.
// Either way the samples are released as they are taken, so a collection of
// any length needs only the memory of the samples between two takes.
#pragma once

#include "Context.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <memory>
#include <vector>

namespace kyrax {

// One network's collection once it has ended.
struct FinishedCollection {
    KyraxLibrary::KyraxNetwork* network = nullptr;
    // The time from the start to the end of the stream, for the rate.
    double seconds = 0.0;
};

class DynamicReport {
public:
    virtual ~DynamicReport() = default;
    // Takes every sample the network's collection holds and accounts for
    // it. Returns whether there were any.
    bool take(KyraxLibrary::KyraxNetwork* network);
    // After the last take.
    virtual void finish(const std::vector<FinishedCollection>& collections) = 0;

protected:
    virtual void add(KyraxLibrary::KyraxNetwork* network, const KyraxLibrary::KyraxDynamicReadings& readings) = 0;
};

// One row per sample and module, samples in the order they were taken,
// written as they are taken.
std::unique_ptr<DynamicReport> dynamicSampleRows(Context& context);

// One row per module at the end: samples, readings out of range or failed,
// minimum, maximum and mean of the good ones, and the collection's status
// and readings per second.
std::unique_ptr<DynamicReport> dynamicSummary(Context& context);

} // namespace kyrax
