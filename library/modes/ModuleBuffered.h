// One module's part in a buffered collection: whether it takes part, how it
// samples (on its own timing grid or on the host's trigger) and how often.
#pragma once

#include "KyraxEnumerations.h"

#include <cstdint>

namespace KyraxLibrary {

class KyraxModule;

class ModuleBuffered {
public:
    explicit ModuleBuffered(KyraxModule* module);

    bool Enabled() const { return enabled; }
    // Throws std::runtime_error while the network is busy, and when a module
    // that cannot buffer is to take part.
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
    std::int16_t TxSample() const { return txSample; }
    eBufferedModeStatus Status() const { return status; }
    bool IsMaster() const { return isMaster; }

private:
    // Every setting is refused while an operation owns the network.
    void refuseWhileBusy(const char* message) const;

    KyraxModule* module;
    eBufferedMode mode = eBufferedMode::None;
    bool enabled = false;
    int ktus = 40;
    int readingIntervalErrorUs = 0;
    std::int16_t txSample = 1;
    eBufferedModeStatus status = eBufferedModeStatus::None;
    bool isMaster = false;
};

} // namespace KyraxLibrary
