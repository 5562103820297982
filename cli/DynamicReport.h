// The rows of finished dynamic collections: every sample of every module, or
// one summary row per module.
#pragma once

#include "Context.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <vector>

namespace kyrax {

// One network's collection once it has ended.
struct FinishedCollection {
    KyraxLibrary::KyraxNetwork* network = nullptr;
    // The time from the start to the end of the stream, for the rate.
    double seconds = 0.0;
};

// One row per sample and module, samples in the order they were taken.
void writeDynamicSamples(Context& context, const std::vector<FinishedCollection>& collections);

// One row per module: samples, readings out of range or failed, minimum,
// maximum and mean of the good ones, and the collection's status and
// readings per second.
void writeDynamicSummary(Context& context, const std::vector<FinishedCollection>& collections);

} // namespace kyrax
