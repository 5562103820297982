/*
 * Reads a taken run of dynamic samples back out of its chunked storage and turns each stored
 * record into an error, counts and units. Record finds the slot for a (module, sample) pair. The
 * detail functions then look the module up on the network by index and apply digital-probe range
 * markers before the module's read type converts counts to units. Every public accessor goes
 * through Record first, so a bad index throws std::out_of_range before the network is consulted;
 * the network lookup itself throws std::runtime_error when the module is gone.
 */
#include "KyraxDynamicReadings.h"

#include "KyraxModule.h"
#include "KyraxReadType.h"
#include "NetworkConfiguration.h"
#include "detail/DynamicReadingConversion.h"

#include <stdexcept>
#include <string>

namespace KyraxLibrary {

namespace {

// What a digital probe sends in place of a reading beyond its range.
constexpr std::int32_t ProbeOverRange = 0x3FFFFF;
constexpr std::int32_t ProbeUnderRange = 0x7FFFFF;

// The raw value's low 23 bits as a two's-complement number.
std::int32_t signed23(std::int32_t value)
{
    // Bit 22 is the sign and bits above it are dropped: 0x7FFFFF gives 0x3FFFFF - 0x400000 = -1,
    // 0x400000 gives -4194304, and 0x3FFFFF stays 4194303.
    return (value & 0x3FFFFF) - (value & 0x400000);
}

// Throws rather than returning null when the network is null or the index is outside its module
// list, for example after modules were removed following the collection.
KyraxModule* collectionModule(const NetworkConfiguration* network, int moduleIndex)
{
    if (network == nullptr || moduleIndex < 0 || std::size_t(moduleIndex) >= network->Modules.size())
        throw std::runtime_error("The module at ModuleIndex is no longer on the network; its dynamic readings "
                                 "cannot be converted. Read them before removing modules.");
    return network->Modules[std::size_t(moduleIndex)];
}

} // namespace

namespace detail {

DynamicCounts DynamicReadingCounts(const NetworkConfiguration* network, int moduleIndex, sDynamicReadingData record)
{
    KyraxModule* module = collectionModule(network, moduleIndex);
    // A module without range markers has its value read as a signed 23-bit number, with the stored
    // error kept. A module with markers turns its two reserved values into range conditions and
    // passes every other value through unchanged.
    if (!module->DynamicRangeMarkers())
        return {record.error, signed23(record.value)};
    if (record.value == ProbeOverRange) {
        KyraxReadType* type = module->ReadType();
        // Full scale is refreshed before fullScaleCounts is read, so the over-range count is taken
        // after the read type has updated it.
        type->UpdateFullScale();
        return {eKyraxErrors::OverRange, type->fullScaleCounts};
    }
    if (record.value == ProbeUnderRange)
        return {eKyraxErrors::UnderRange, 0};
    return {record.error, record.value};
}

ModuleReading DynamicReadingItem(const NetworkConfiguration* network, int moduleIndex, sDynamicReadingData record)
{
    const DynamicCounts decoded = DynamicReadingCounts(network, moduleIndex, record);
    ModuleReading item;
    item.error = decoded.error;
    item.counts = decoded.counts;
    // Units come from the already decoded counts, so an over-range reading converts at full scale
    // rather than at its raw marker.
    item.units = collectionModule(network, moduleIndex)->ReadType()->Read(int(decoded.counts));
    return item;
}

} // namespace detail

KyraxDynamicReadings::~KyraxDynamicReadings() = default;

sDynamicReadingData KyraxDynamicReadings::Record(int moduleIndex, int sampleIndex) const
{
    if (moduleIndex < 0 || moduleIndex >= moduleCount)
        throw std::out_of_range("ModuleIndex " + std::to_string(moduleIndex) + " is outside the " +
                                std::to_string(moduleCount) + " modules of the collection");
    if (sampleIndex < first || sampleIndex >= EndSample())
        throw std::out_of_range("Sample " + std::to_string(sampleIndex) + " is not among the taken samples " +
                                std::to_string(first) + " to " + std::to_string(EndSample() - 1));
    // Each sample stores one record per module in turn. With first = 100 and moduleCount = 4,
    // sample 102 of module 1 is at (102 - 100) * 4 + 1 = 9, which slot places in chunk 9 >> 16 = 0
    // at offset 9.
    const std::size_t index =
        std::size_t(sampleIndex - first) * std::size_t(moduleCount) + std::size_t(moduleIndex);
    return *slot(chunks, index);
}

ModuleReading KyraxDynamicReadings::GetItem(int moduleIndex, int sampleIndex) const
{
    return detail::DynamicReadingItem(network, moduleIndex, Record(moduleIndex, sampleIndex));
}

eKyraxErrors KyraxDynamicReadings::GetReadingErrorStatus(int moduleIndex, int sampleIndex) const
{
    return detail::DynamicReadingCounts(network, moduleIndex, Record(moduleIndex, sampleIndex)).error;
}

int KyraxDynamicReadings::GetReadingInCounts(int moduleIndex, int sampleIndex) const
{
    return detail::DynamicReadingCounts(network, moduleIndex, Record(moduleIndex, sampleIndex)).counts;
}

std::size_t KyraxDynamicReadings::StorageBytes() const
{
    // Every chunk counts as a whole ChunkBytes even when the last one is only partly filled, plus
    // the vector's pointer array at its capacity.
    return chunks.size() * ChunkBytes + chunks.capacity() * sizeof(Chunk);
}

} // namespace KyraxLibrary
