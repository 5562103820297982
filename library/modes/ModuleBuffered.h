// One module's part in a buffered collection: whether it takes part, how it
// samples (on its own timing grid or on the host's trigger) and how often,
// and the readings collected from its buffer when the collection stopped.
#pragma once

#include "KyraxEnumerations.h"
#include "ModuleReading.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace KyraxLibrary {

class KyraxModule;
class NetworkBuffered;

class ModuleBuffered {
public:
    explicit ModuleBuffered(KyraxModule* module);

    // Every setter throws std::runtime_error while an operation owns the
    // network.

    bool Enabled() const { return enabled; }
    // Also throws when a module that cannot buffer is to take part.
    void setEnabled(bool enable);
    eBufferedMode Mode() const { return mode; }
    void setMode(eBufferedMode value);
    // The reading interval in bus timing units of 102.4 microseconds: a whole
    // multiple of 40, 40 at the least.
    int KTUs() const { return ktus; }
    void setKTUs(int value);
    // The interval in whole microseconds.
    int ReadingInterval() const;
    // Takes the nearest multiple of 40 timing units; the part of the request
    // that the grid cannot give is kept in ReadingIntervalErrorUs().
    void setReadingInterval(int microseconds);
    int ReadingIntervalErrorUs() const { return readingIntervalErrorUs; }
    // The value a buffered master sends with each sample trigger. Sent to the
    // module at once; throws std::runtime_error "Unable To Set TxSample
    // Value." when it refuses, keeping the old value.
    std::int16_t TxSample() const { return txSample; }
    void setTxSample(std::int16_t value);
    eBufferedModeStatus Status() const { return status; }
    bool IsMaster() const { return isMaster; }
    // Whether the module said, while its buffer was read at the last stop,
    // that its buffer had filled up: readings taken after that were lost,
    // and the collected readings are only the ones it kept. Cleared when the
    // next collection starts.
    bool BufferOverflowed() const { return overflowed; }

    // The collected readings belong to the last stop: a stop or start on
    // another thread replaces them as a whole, so a reader sees either the
    // earlier set or the new one, never part of each.

    // The readings collected at the last stop, oldest first. A raw 0x8000 is
    // the module's under-range mark (0 counts, UnderRange), 0xFFFF its
    // over-range mark (full-scale counts, OverRange). Throws
    // std::runtime_error for an index outside 0 to BufferedDataLength() - 1.
    ModuleReading GetBufferedItem(int index) const;
    int BufferedDataLength() const;
    // All collected readings as one malloc'd array of `count` records; the
    // caller releases it with free(). With no readings, count is 0 and the
    // result null. Throws std::runtime_error "Out of Memory" when the array
    // cannot be allocated.
    ModuleReading* GetBufferedDataArray(int& count) const;

private:
    // The network's collection drives the status, the master flag and the
    // collected readings.
    friend class NetworkBuffered;

    void refuseWhileBusy(const char* message) const;
    // One raw reading as the caller sees it; dataLock held.
    ModuleReading readingOf(std::uint16_t raw) const;
    // Replaces the collected readings (and the overflow mark) at once.
    void publish(std::vector<std::uint16_t> readings, bool bufferOverflowed);

    KyraxModule* module;
    // Guards data; also keeps the full-scale lookup of over-range readings
    // to one reader at a time.
    mutable std::mutex dataLock;
    std::vector<std::uint16_t> data;
    std::atomic<eBufferedMode> mode{eBufferedMode::None};
    std::atomic<bool> enabled{false};
    std::atomic<int> ktus{40};
    std::atomic<int> readingIntervalErrorUs{0};
    std::atomic<std::int16_t> txSample{1};
    std::atomic<eBufferedModeStatus> status{eBufferedModeStatus::None};
    std::atomic<bool> isMaster{false};
    std::atomic<bool> overflowed{false};
};

} // namespace KyraxLibrary
