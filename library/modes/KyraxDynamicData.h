// The samples of one dynamic collection: N decoded readings per sample, one
// per module of the collection, in module index order. The decoder appends
// while the collection runs; the caller reads back at any time, also while
// samples are still arriving.
//
// A long collection need not keep every sample: TakeReadings hands over the
// samples collected so far with their storage, and the data keeps only what
// arrives afterwards. Sample indexes stay those of the whole collection:
// after a take, ReadingCount() still counts every sample collected, the
// taken ones can no longer be read here (their indexes are refused with
// "ReadingIndex specified has been taken from the collection"), and
// FirstReading() is the first that can. A caller that never takes sees the
// whole collection, as before.
//
// The network's dynamic controller replaces its data at each start (from a
// completion callback too). A raw pointer from KyraxDynamic::DynamicData()
// is valid until that next start; a std::shared_ptr from
// KyraxDynamic::SharedDynamicData() keeps the data alive for as long as it is
// held, across later starts, while the network exists.
#pragma once

#include "KyraxDynamicReadings.h"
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
    // The decoder, once the stream has ended: the collection keeps the
    // status it ended with, whatever the network's next collection reports.
    void RecordStreamEnd(int status);

    // Hands over every sample collected so far, FirstReading() to
    // ReadingCount() - 1, with the storage holding them (no copy), and
    // releases it here. Safe while the collection runs; samples that arrive
    // afterwards go to fresh storage and to the next take. Empty when nothing
    // arrived since the last take.
    KyraxDynamicReadings TakeReadings();

    // Samples collected so far, taken ones included.
    int ReadingCount() const;
    // The first sample that can still be read here: 0 until readings are
    // taken, then the end of the last take.
    int FirstReading() const;
    int ModuleCount() const;
    // How the stream ended: 0 for a normal end (DynamicStopped) or while it
    // runs, CORRUPT_PACKET_ERR after a packet that could not be decoded,
    // otherwise the controller's status.
    int CollectionStatus() const;

    // Throws std::runtime_error unless a reading exists at the indexes: "No
    // Dynamic collection available" before the first sample; negative
    // indexes are refused with the same texts as indexes past the end, and
    // the index of a taken sample as taken.
    void CheckBounds(int moduleIndex, int readingIndex) const;
    // The reading with its counts and units, the range conditions of digital
    // probes applied. Throws as CheckBounds does, and std::runtime_error when
    // the module at moduleIndex has been taken off the network since.
    ModuleReading GetItem(int moduleIndex, int readingIndex) const;
    // The reading's own error when it has one, else its range condition (0
    // for none).
    eKyraxErrors GetReadingErrorStatus(int moduleIndex, int readingIndex) const;
    int GetReadingInCounts(int moduleIndex, int readingIndex) const;

    // Bytes held for the readings still here: the chunks and their index.
    std::size_t StorageBytes() const;
    // Chunks of storage held for the readings still here.
    std::size_t StoredChunks() const;

private:
    using Chunk = KyraxDynamicReadings::Chunk;
    static constexpr std::size_t ChunkReadings = KyraxDynamicReadings::ChunkReadings;

    // Appends `count` samples, `write(out, done, run)` filling `run` readings
    // at `out` from the batch's reading `done` on. Under the data lock: a take
    // cannot move a chunk away while it is being filled.
    template <typename Write>
    void append(int count, Write write);
    // Throws as CheckBounds does; under the data lock.
    void checkBoundsLocked(int moduleIndex, int readingIndex) const;
    // The stored reading, copied under the data lock, after the bounds check.
    sDynamicReadingData record(int moduleIndex, int readingIndex) const;

    NetworkConfiguration* network;
    const int moduleCount;

    // The data lock: guards `chunks`, `firstStored` and `sampleCount`. The
    // first chunk starts with the first reading of sample `firstStored`.
    mutable std::mutex dataLock;
    std::vector<Chunk> chunks;
    int firstStored = 0;
    int sampleCount = 0;
    std::atomic<bool> corrupt{false};
    std::atomic<bool> streamEnded{false};
    std::atomic<int> endStatus{0};
};

} // namespace KyraxLibrary
