/*
 * Stores one dynamic collection's decoded readings in chunks of ChunkReadings readings, addressed
 * by the collection's sample numbers, and does every append, take and read under the data lock.
 * The two AddReadings overloads and AddRawSamples all go through append and differ only in how a
 * run of readings is written into a chunk. TakeReadings moves the chunks out and raises
 * firstStored, so later appends and reads subtract firstStored to find a sample's place in the
 * remaining chunks. CollectionStatus merges the corrupt flag, the recorded stream end and the
 * network's live error into one status.
 */
#include "KyraxDynamicData.h"

#include "KyraxDynamicProcess.h"
#include "NetworkConfiguration.h"
#include "detail/DynamicReadingConversion.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace KyraxLibrary {

KyraxDynamicData::KyraxDynamicData(NetworkConfiguration* owner, int modules)
    : network(owner), moduleCount(std::max(modules, 0))
{
}

KyraxDynamicData::~KyraxDynamicData() = default;

template <typename Write>
void KyraxDynamicData::append(int count, Write write)
{
    // An empty or negative batch changes nothing, not even the sample count.
    if (count <= 0)
        return;
    std::lock_guard lock(dataLock);
    if (count > INT_MAX - sampleCount)
        // The collection would outgrow int sample indexes: these samples
        // cannot be placed, and are refused as a packet that cannot be.
        return RecordCorruptPacket();
    const std::size_t readings = std::size_t(count) * std::size_t(moduleCount);
    // Writing starts just after the readings still held: with 3 modules, firstStored 10 and
    // sampleCount 12, the batch begins at reading 6 of the remaining storage.
    std::size_t index = std::size_t(sampleCount - firstStored) * std::size_t(moduleCount);
    std::size_t done = 0;
    while (done < readings) {
        const std::size_t chunk = index / ChunkReadings;
        // A chunk of this size is a fresh mapping whose pages are touched
        // only as readings are written, so allocating it here costs the
        // readers waiting on the lock next to nothing.
        if (chunk == chunks.size())
            chunks.emplace_back(new sDynamicReadingData[ChunkReadings]);
        const std::size_t offset = index % ChunkReadings;
        // A run stops at the chunk's end, so a batch that crosses a boundary is written in several
        // runs, each later one starting at offset 0 of a new chunk.
        const std::size_t run = std::min(ChunkReadings - offset, readings - done);
        write(&chunks[chunk][offset], done, run);
        done += run;
        index += run;
    }
    sampleCount += count;
}

void KyraxDynamicData::AddReadings(const sDynamicReadingData* sample)
{
    AddReadings(sample, 1);
}

void KyraxDynamicData::AddReadings(const sDynamicReadingData* samples, int count)
{
    append(count, [samples](sDynamicReadingData* out, std::size_t done, std::size_t run) {
        std::copy_n(samples + done, run, out);
    });
}

void KyraxDynamicData::AddRawSamples(const unsigned char* readings, int count)
{
    append(count, [readings](sDynamicReadingData* out, std::size_t done, std::size_t run) {
        // Each reading takes DynamicReadingSize bytes of input, and its first three bytes are put
        // together low byte first before decoding.
        const unsigned char* in = readings + done * DynamicReadingSize;
        for (std::size_t i = 0; i < run; ++i, in += DynamicReadingSize)
            out[i] = DecodeDynamicReading(std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                          std::uint32_t(in[2]) << 16);
    });
}

void KyraxDynamicData::RecordCorruptPacket() { corrupt = true; }

void KyraxDynamicData::RecordStreamEnd(int status)
{
    endStatus = status;
    streamEnded = true;
}

KyraxDynamicReadings KyraxDynamicData::TakeReadings()
{
    KyraxDynamicReadings taken;
    taken.network = network;
    taken.moduleCount = moduleCount;
    std::lock_guard lock(dataLock);
    taken.first = firstStored;
    taken.count = sampleCount - firstStored;
    taken.chunks = std::move(chunks);
    // A moved-from vector is only left valid, not surely empty; clearing it makes the next sample
    // start a fresh first chunk.
    chunks.clear();
    // Later appends and reads subtract this from sample indexes, so the first sample after the
    // take lands at storage reading 0.
    firstStored = sampleCount;
    return taken;
}

int KyraxDynamicData::ReadingCount() const
{
    std::lock_guard lock(dataLock);
    return sampleCount;
}

int KyraxDynamicData::FirstReading() const
{
    std::lock_guard lock(dataLock);
    return firstStored;
}

int KyraxDynamicData::ModuleCount() const { return moduleCount; }

int KyraxDynamicData::CollectionStatus() const
{
    if (corrupt)
        return int(eKyraxErrors::CORRUPT_PACKET_ERR);
    int status = 0;
    // A recorded end wins over the network's live error, which the network's next collection may
    // overwrite.
    if (streamEnded)
        status = endStatus;
    else if (network != nullptr)
        status = network->DynamicError.load();
    return status == int(eKyraxErrors::DynamicStopped) ? 0 : status;
}

void KyraxDynamicData::checkBoundsLocked(int moduleIndex, int readingIndex) const
{
    if (sampleCount == 0)
        throw std::runtime_error("No Dynamic collection available");
    if (moduleIndex < 0 || moduleIndex >= moduleCount)
        throw std::runtime_error("ModuleIndex specified is greater than the number of modules in the collection");
    if (readingIndex < 0 || readingIndex >= sampleCount)
        throw std::runtime_error("ReadingIndex specified is greater than the number of readings in the collection");
    if (readingIndex < firstStored)
        throw std::runtime_error("ReadingIndex specified has been taken from the collection; readings from " +
                                 std::to_string(firstStored) + " on are still here.");
}

void KyraxDynamicData::CheckBounds(int moduleIndex, int readingIndex) const
{
    std::lock_guard lock(dataLock);
    checkBoundsLocked(moduleIndex, readingIndex);
}

sDynamicReadingData KyraxDynamicData::record(int moduleIndex, int readingIndex) const
{
    std::lock_guard lock(dataLock);
    checkBoundsLocked(moduleIndex, readingIndex);
    // Readings are stored sample by sample, one per module: reading 12 of module 2, with 3 modules
    // and firstStored 10, is at (12 - 10) * 3 + 2 = 8.
    const std::size_t index =
        std::size_t(readingIndex - firstStored) * std::size_t(moduleCount) + std::size_t(moduleIndex);
    return *KyraxDynamicReadings::slot(chunks, index);
}

ModuleReading KyraxDynamicData::GetItem(int moduleIndex, int readingIndex) const
{
    return detail::DynamicReadingItem(network, moduleIndex, record(moduleIndex, readingIndex));
}

eKyraxErrors KyraxDynamicData::GetReadingErrorStatus(int moduleIndex, int readingIndex) const
{
    return detail::DynamicReadingCounts(network, moduleIndex, record(moduleIndex, readingIndex)).error;
}

int KyraxDynamicData::GetReadingInCounts(int moduleIndex, int readingIndex) const
{
    return detail::DynamicReadingCounts(network, moduleIndex, record(moduleIndex, readingIndex)).counts;
}

std::size_t KyraxDynamicData::StorageBytes() const
{
    std::lock_guard lock(dataLock);
    // Counts whole chunks even when the last one is only partly filled, plus the capacity of the
    // vector of Chunk handles.
    return chunks.size() * KyraxDynamicReadings::ChunkBytes + chunks.capacity() * sizeof(Chunk);
}

std::size_t KyraxDynamicData::StoredChunks() const
{
    std::lock_guard lock(dataLock);
    return chunks.size();
}

} // namespace KyraxLibrary
