// The samples of one dynamic collection: N decoded readings per sample, one
// per module of the collection, in module index order. The decoder appends
// while the collection runs; the caller reads back at any time, also while
// samples are still arriving.
//
// A KyraxDynamicData lives from one start of the network's dynamic
// collection to the next start (or the network's destruction); do not keep a
// pointer to it across a new start.
#pragma once

#include "KyraxErrorCodes.h"
#include "ModuleReading.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

class KyraxDynamicData {
public:
    // network: the record of the network collecting, for its modules and the
    // status with which the stream ended. Not owned; may be null for data
    // that is only stored and counted.
    KyraxDynamicData(NetworkConfiguration* network, int moduleCount);
    ~KyraxDynamicData();
    KyraxDynamicData(const KyraxDynamicData&) = delete;
    KyraxDynamicData& operator=(const KyraxDynamicData&) = delete;

    // Appends one sample of ModuleCount() readings. The readings are copied
    // into the collection's own storage: the caller keeps its array (the
    // collection does not take it over and never frees it).
    void AddReadings(const sDynamicReadingData* sample);
    // Appends `sampleCount` consecutive samples in one step.
    void AddReadings(const sDynamicReadingData* samples, int sampleCount);
    // Decodes `sampleCount` samples of raw 3-byte readings (ModuleCount() per
    // sample, little-endian) and appends them in one step. The caller has
    // checked that the bytes are there.
    void AddRawSamples(const unsigned char* readings, int sampleCount);

    // A packet that could not be decoded: CollectionStatus() reports
    // CORRUPT_PACKET_ERR from now on, whatever the stream's own end.
    void RecordCorruptPacket();

    // Samples collected so far.
    int ReadingCount() const;
    int ModuleCount() const;
    // How the stream ended: 0 for a normal end (DynamicStopped) or while it
    // runs, CORRUPT_PACKET_ERR after a packet that could not be decoded,
    // otherwise the controller's status.
    int CollectionStatus() const;

    // Throws std::runtime_error unless a reading exists at the indexes: "No
    // Dynamic collection available" before the first sample; negative
    // indexes are refused with the same texts as indexes past the end.
    void CheckBounds(int moduleIndex, int readingIndex) const;
    // The reading with its counts and units, the range conditions of digital
    // probes applied. Throws as CheckBounds does, and std::runtime_error when
    // the module at moduleIndex has been taken off the network since.
    ModuleReading GetItem(int moduleIndex, int readingIndex) const;
    // The reading's own error when it has one, else its range condition (0
    // for none).
    eKyraxErrors GetReadingErrorStatus(int moduleIndex, int readingIndex) const;
    int GetReadingInCounts(int moduleIndex, int readingIndex) const;

    // Bytes held for the readings: the chunks and their index.
    std::size_t StorageBytes() const;

private:
    // Readings are kept in chunks of a fixed size, allocated as needed:
    // appending never moves a stored reading and nothing is held twice.
    static constexpr std::size_t ChunkShift = 16;
    static constexpr std::size_t ChunkReadings = std::size_t(1) << ChunkShift;

    // Makes room for `count` more readings after the published ones; returns
    // false (and adds nothing) when the collection would outgrow int samples.
    bool reserve(std::size_t count);
    // Publishes `samples` more samples, whose readings have been written.
    void publish(int samples);
    sDynamicReadingData* slot(std::size_t index) const;
    // The stored reading, copied under the data lock, after CheckBounds.
    sDynamicReadingData record(int moduleIndex, int readingIndex) const;

    struct Decoded {
        eKyraxErrors error;
        std::int32_t counts;
    };
    Decoded decode(int moduleIndex, int readingIndex) const;

    NetworkConfiguration* network;
    const int moduleCount;

    // The data lock: guards `chunks` and `sampleCount`. Readings past the
    // published samples belong to the appending thread alone.
    mutable std::mutex dataLock;
    std::vector<std::unique_ptr<sDynamicReadingData[]>> chunks;
    int sampleCount = 0;
    std::atomic<bool> corrupt{false};
};

} // namespace KyraxLibrary
