#include "KyraxDynamicData.h"

#include "KyraxDynamicProcess.h"
#include "KyraxModule.h"
#include "KyraxReadType.h"
#include "NetworkConfiguration.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

// What a digital probe sends in place of a reading beyond its range.
constexpr std::int32_t ProbeOverRange = 0x3FFFFF;
constexpr std::int32_t ProbeUnderRange = 0x7FFFFF;

// The raw value's low 23 bits as a two's-complement number.
std::int32_t signed23(std::int32_t value)
{
    return (value & 0x3FFFFF) - (value & 0x400000);
}

} // namespace

KyraxDynamicData::KyraxDynamicData(NetworkConfiguration* owner, int modules)
    : network(owner), moduleCount(std::max(modules, 0))
{
}

KyraxDynamicData::~KyraxDynamicData() = default;

sDynamicReadingData* KyraxDynamicData::slot(std::size_t index) const
{
    return &chunks[index >> ChunkShift][index & (ChunkReadings - 1)];
}

bool KyraxDynamicData::reserve(std::size_t count)
{
    // Only the appending thread grows the storage, so the published count
    // read here cannot change underneath.
    const std::size_t used = std::size_t(sampleCount) * std::size_t(moduleCount);
    const std::size_t needed = used + count;
    if (moduleCount > 0 && needed / std::size_t(moduleCount) > std::size_t(INT_MAX))
        return false;
    const std::size_t chunksNeeded = (needed + ChunkReadings - 1) >> ChunkShift;
    if (chunksNeeded <= chunks.size())
        return true;
    // Allocate outside the lock; only the index itself changes under it.
    std::vector<std::unique_ptr<sDynamicReadingData[]>> fresh;
    fresh.reserve(chunksNeeded - chunks.size());
    while (fresh.size() + chunks.size() < chunksNeeded)
        fresh.emplace_back(new sDynamicReadingData[ChunkReadings]);
    std::lock_guard lock(dataLock);
    for (auto& chunk : fresh)
        chunks.push_back(std::move(chunk));
    return true;
}

void KyraxDynamicData::publish(int samples)
{
    std::lock_guard lock(dataLock);
    sampleCount += samples;
}

void KyraxDynamicData::AddReadings(const sDynamicReadingData* sample)
{
    AddReadings(sample, 1);
}

void KyraxDynamicData::AddReadings(const sDynamicReadingData* samples, int count)
{
    if (count <= 0)
        return;
    const std::size_t readings = std::size_t(count) * std::size_t(moduleCount);
    if (!reserve(readings))
        return RecordCorruptPacket();
    std::size_t index = std::size_t(sampleCount) * std::size_t(moduleCount);
    std::size_t done = 0;
    while (done < readings) {
        const std::size_t room = ChunkReadings - (index & (ChunkReadings - 1));
        const std::size_t run = std::min(room, readings - done);
        std::copy_n(samples + done, run, slot(index));
        done += run;
        index += run;
    }
    publish(count);
}

void KyraxDynamicData::AddRawSamples(const unsigned char* readings, int count)
{
    if (count <= 0)
        return;
    const std::size_t total = std::size_t(count) * std::size_t(moduleCount);
    if (!reserve(total))
        return RecordCorruptPacket();
    std::size_t index = std::size_t(sampleCount) * std::size_t(moduleCount);
    std::size_t done = 0;
    while (done < total) {
        const std::size_t room = ChunkReadings - (index & (ChunkReadings - 1));
        const std::size_t run = std::min(room, total - done);
        sDynamicReadingData* out = slot(index);
        const unsigned char* in = readings + done * DynamicReadingSize;
        for (std::size_t i = 0; i < run; ++i, in += DynamicReadingSize)
            out[i] = DecodeDynamicReading(std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                          std::uint32_t(in[2]) << 16);
        done += run;
        index += run;
    }
    publish(count);
}

void KyraxDynamicData::RecordCorruptPacket() { corrupt = true; }

int KyraxDynamicData::ReadingCount() const
{
    std::lock_guard lock(dataLock);
    return sampleCount;
}

int KyraxDynamicData::ModuleCount() const { return moduleCount; }

int KyraxDynamicData::CollectionStatus() const
{
    if (corrupt)
        return int(eKyraxErrors::CORRUPT_PACKET_ERR);
    const int status = network ? network->DynamicError.load() : 0;
    return status == int(eKyraxErrors::DynamicStopped) ? 0 : status;
}

void KyraxDynamicData::CheckBounds(int moduleIndex, int readingIndex) const
{
    const int readings = ReadingCount();
    if (readings == 0)
        throw std::runtime_error("No Dynamic collection available");
    if (moduleIndex < 0 || moduleIndex >= moduleCount)
        throw std::runtime_error("ModuleIndex specified is greater than the number of modules in the collection");
    if (readingIndex < 0 || readingIndex >= readings)
        throw std::runtime_error("ReadingIndex specified is greater than the number of readings in the collection");
}

sDynamicReadingData KyraxDynamicData::record(int moduleIndex, int readingIndex) const
{
    CheckBounds(moduleIndex, readingIndex);
    std::lock_guard lock(dataLock);
    return *slot(std::size_t(readingIndex) * std::size_t(moduleCount) + std::size_t(moduleIndex));
}

namespace {

KyraxModule* collectionModule(const NetworkConfiguration* network, int moduleIndex)
{
    if (network == nullptr || std::size_t(moduleIndex) >= network->Modules.size())
        throw std::runtime_error("The module at ModuleIndex is no longer on the network; its dynamic readings "
                                 "cannot be converted. Read them before removing modules.");
    return network->Modules[std::size_t(moduleIndex)];
}

} // namespace

KyraxDynamicData::Decoded KyraxDynamicData::decode(int moduleIndex, int readingIndex) const
{
    const sDynamicReadingData reading = record(moduleIndex, readingIndex);
    KyraxModule* module = collectionModule(network, moduleIndex);
    if (!module->DynamicRangeMarkers())
        return {reading.error, signed23(reading.value)};
    if (reading.value == ProbeOverRange) {
        KyraxReadType* type = module->ReadType();
        type->UpdateFullScale();
        return {eKyraxErrors::OverRange, type->fullScaleCounts};
    }
    if (reading.value == ProbeUnderRange)
        return {eKyraxErrors::UnderRange, 0};
    return {reading.error, reading.value};
}

ModuleReading KyraxDynamicData::GetItem(int moduleIndex, int readingIndex) const
{
    const Decoded decoded = decode(moduleIndex, readingIndex);
    ModuleReading item;
    item.error = decoded.error;
    item.counts = decoded.counts;
    item.units = collectionModule(network, moduleIndex)->ReadType()->Read(int(decoded.counts));
    return item;
}

eKyraxErrors KyraxDynamicData::GetReadingErrorStatus(int moduleIndex, int readingIndex) const
{
    return decode(moduleIndex, readingIndex).error;
}

int KyraxDynamicData::GetReadingInCounts(int moduleIndex, int readingIndex) const
{
    return decode(moduleIndex, readingIndex).counts;
}

std::size_t KyraxDynamicData::StorageBytes() const
{
    std::lock_guard lock(dataLock);
    return chunks.size() * ChunkReadings * sizeof(sDynamicReadingData) +
           chunks.capacity() * sizeof(chunks[0]);
}

} // namespace KyraxLibrary
