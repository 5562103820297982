// The dynamic collection's decoder on one core: raw packets as the stream
// reader queues them, decoded and appended to the collected data (readings
// per second), the memory the collected data holds per stored reading, and
// the memory held when a reader takes the readings as they arrive.
#include "KyraxDynamicData.h"
#include "KyraxDynamicProcess.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

using namespace KyraxLibrary;

// Every allocation of the program is counted, so the collected data's
// footprint is measured as the allocator hands it out, rounding included.
namespace {
std::atomic<long long> liveBytes{0};
}

// The replacements below pair malloc with free themselves; the compiler sees
// only the free inside operator delete and takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    liveBytes += (long long)malloc_usable_size(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr std::size_t PacketLength = 1460;

// A full 1460-byte packet of `modules` readings per sample. mixed: one
// reading in 16 is a condition code instead of a value.
std::vector<unsigned char> packet(int modules, bool mixed)
{
    std::vector<unsigned char> bytes(PacketLength, 0);
    const int samples = int((PacketLength - DynamicPacketHeaderSize) / (DynamicReadingSize * std::size_t(modules)));
    bytes[DynamicPacketSampleCountOffset] = (unsigned char)(samples & 0xFF);
    bytes[DynamicPacketSampleCountOffset + 1] = (unsigned char)(samples >> 8);
    const std::uint32_t codes[] = {0x8000FF, 0xFFFFFF, 0x8000C4, 0x812345};
    std::size_t at = DynamicPacketHeaderSize;
    for (int i = 0; i < samples * modules; ++i) {
        std::uint32_t v = std::uint32_t(i * 7919) & 0x7FFFFF;
        if (mixed && i % 16 == 15)
            v = codes[(i / 16) % 4];
        bytes[at++] = (unsigned char)v;
        bytes[at++] = (unsigned char)(v >> 8);
        bytes[at++] = (unsigned char)(v >> 16);
    }
    return bytes;
}

// Decoding and appending whole packets, as the decoder thread does after it
// has taken a packet off the queue. The data is started afresh every 16
// million readings (outside the timing) so the figure is not one of an
// ever-growing collection.
void decodeAndAppend(benchmark::State& state)
{
    const int modules = int(state.range(0));
    const bool mixed = state.range(1) != 0;
    const std::vector<unsigned char> raw = packet(modules, mixed);
    const int perPacket = DynamicPacketSamples(raw.data(), raw.size(), modules) * modules;
    auto data = std::make_unique<KyraxDynamicData>(nullptr, modules);
    long long stored = 0;
    for (auto _ : state) {
        if (!DecodeDynamicPacket(raw.data(), raw.size(), *data))
            state.SkipWithError("packet refused");
        stored += perPacket;
        if (stored >= (16LL << 20)) {
            state.PauseTiming();
            data = std::make_unique<KyraxDynamicData>(nullptr, modules);
            stored = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * perPacket);
    state.counters["readings_per_packet"] = perPacket;
}
BENCHMARK(decodeAndAppend)
    ->ArgNames({"modules", "mixed"})
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({4, 1})
    ->Args({31, 1});

// Memory held per stored reading once 10 million readings have been
// collected (4 modules, 2.5 million samples).
void memoryPerReading(benchmark::State& state)
{
    constexpr int Modules = 4;
    constexpr long long Readings = 10'000'000;
    const std::vector<unsigned char> raw = packet(Modules, false);
    const int perPacket = DynamicPacketSamples(raw.data(), raw.size(), Modules) * Modules;
    double heapPerReading = 0;
    double storagePerReading = 0;
    for (auto _ : state) {
        const long long before = liveBytes;
        auto data = std::make_unique<KyraxDynamicData>(nullptr, Modules);
        long long stored = 0;
        while (stored + perPacket <= Readings) {
            DecodeDynamicPacket(raw.data(), raw.size(), *data);
            stored += perPacket;
        }
        const long long held = liveBytes - before;
        heapPerReading = double(held) / double(stored);
        storagePerReading = double(data->StorageBytes()) / double(stored);
        benchmark::DoNotOptimize(data->ReadingCount());
    }
    state.counters["heap_bytes_per_reading"] = heapPerReading;
    state.counters["storage_bytes_per_reading"] = storagePerReading;
}
BENCHMARK(memoryPerReading)->Iterations(3)->Unit(benchmark::kMillisecond);

// A long collection whose readings are taken as they arrive (100 million
// readings, 31 modules, a take every 64 packets, about every 30000
// readings): the most memory held at any time, by the data and the taken
// readings together, and the readings per second of decoding, appending and
// taking.
void takenWhileCollecting(benchmark::State& state)
{
    constexpr int Modules = 31;
    constexpr long long Readings = 100'000'000;
    const std::vector<unsigned char> raw = packet(Modules, false);
    const int perPacket = DynamicPacketSamples(raw.data(), raw.size(), Modules) * Modules;
    long long mostHeld = 0;
    long long stored = 0;
    for (auto _ : state) {
        const long long before = liveBytes;
        auto data = std::make_unique<KyraxDynamicData>(nullptr, Modules);
        long long packets = 0;
        for (stored = 0; stored + perPacket <= Readings; stored += perPacket) {
            DecodeDynamicPacket(raw.data(), raw.size(), *data);
            if (++packets % 64 == 0) {
                const KyraxDynamicReadings taken = data->TakeReadings();
                mostHeld = std::max(mostHeld, liveBytes - before);
                benchmark::DoNotOptimize(taken.Record(0, taken.FirstSample()));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * stored);
    state.counters["most_bytes_held"] = double(mostHeld);
    state.counters["bytes_if_kept"] = double(stored) * double(sizeof(sDynamicReadingData));
}
BENCHMARK(takenWhileCollecting)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
