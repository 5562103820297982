// Samples handed over by KyraxDynamicData::TakeReadings: a run of consecutive
// samples of one collection, in the storage they were collected into (taken
// without a copy) and released with this object. A caller that takes the
// readings of a long collection as they arrive keeps memory bounded.
#pragma once

#include "KyraxErrorCodes.h"
#include "ModuleReading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace KyraxLibrary {

struct NetworkConfiguration;

// One decoded reading: the module's or the controller's condition for it, and
// the raw value (0 when error is set).
struct sDynamicReadingData {
    eKyraxErrors error;
    std::int32_t value;
};

static_assert(sizeof(sDynamicReadingData) == 8, "a dynamic reading is an 8-byte record");

class KyraxDynamicReadings {
public:
    // No samples.
    KyraxDynamicReadings() = default;
    KyraxDynamicReadings(KyraxDynamicReadings&&) noexcept = default;
    KyraxDynamicReadings& operator=(KyraxDynamicReadings&&) noexcept = default;
    KyraxDynamicReadings(const KyraxDynamicReadings&) = delete;
    KyraxDynamicReadings& operator=(const KyraxDynamicReadings&) = delete;
    ~KyraxDynamicReadings();

    // The collection's own index of the first sample held here: sample
    // indexes count from the start of the collection, not from the take.
    int FirstSample() const { return first; }
    int SampleCount() const { return count; }
    // One past the last sample held: where the next take starts.
    int EndSample() const { return first + count; }
    int ModuleCount() const { return moduleCount; }

    // The stored record of a sample (FirstSample() to EndSample() - 1) and
    // module; std::out_of_range outside them.
    sDynamicReadingData Record(int moduleIndex, int sampleIndex) const;
    // As KyraxDynamicData's accessors of the same names: counts and units of
    // the network's module at moduleIndex, the range conditions of digital
    // probes applied. The network must still exist, and the module still be
    // on it.
    ModuleReading GetItem(int moduleIndex, int sampleIndex) const;
    eKyraxErrors GetReadingErrorStatus(int moduleIndex, int sampleIndex) const;
    int GetReadingInCounts(int moduleIndex, int sampleIndex) const;

    // Bytes held for the readings.
    std::size_t StorageBytes() const;

private:
    friend class KyraxDynamicData;
    using Chunk = std::unique_ptr<sDynamicReadingData[]>;
    // Readings are stored in chunks of a fixed size, allocated as needed:
    // appending never moves a stored reading, and a take moves whole chunks.
    static constexpr std::size_t ChunkShift = 16;
    static constexpr std::size_t ChunkReadings = std::size_t(1) << ChunkShift;
    static constexpr std::size_t ChunkBytes = ChunkReadings * sizeof(sDynamicReadingData);

    // The reading at `index` counted from the first chunk's start.
    static sDynamicReadingData* slot(const std::vector<Chunk>& chunks, std::size_t index)
    {
        return &chunks[index >> ChunkShift][index & (ChunkReadings - 1)];
    }

    NetworkConfiguration* network = nullptr;
    int moduleCount = 0;
    int first = 0;
    int count = 0;
    // The first chunk starts with the first module's reading of `first`;
    // readings follow each other across chunk ends as they were collected.
    std::vector<Chunk> chunks;
};

} // namespace KyraxLibrary
