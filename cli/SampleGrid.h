// Pacing of repeated samples (read, readburst) on a fixed time grid: slot k
// is due `k` periods after the first sample. A sample that comes due while
// the one before is still being taken (a slow module, a stalled controller)
// is skipped instead of being taken late: the samples after a stall are not
// fired back to back, and every sample is taken at, and stamped with, a time
// on the grid.
#pragma once

#include <chrono>
#include <cstdint>

namespace kyrax {

using GridClock = std::chrono::steady_clock;

// The slot to take after `lastSlot`, `sinceStart` after the first sample:
// the next one when it is still to come, else the first one not yet past.
std::int64_t nextGridSlot(GridClock::duration sinceStart, GridClock::duration period, std::int64_t lastSlot);

class SampleGrid {
public:
    // samplesPerSecond: finite and above zero.
    SampleGrid(GridClock::time_point start, double samplesPerSecond);

    // The slot to take next, from the clock now.
    std::int64_t next(std::int64_t lastSlot) const;
    GridClock::time_point due(std::int64_t slot) const { return start + slot * period; }
    // The slot's time after the first sample, in seconds.
    double seconds(std::int64_t slot) const;

private:
    GridClock::time_point start;
    GridClock::duration period;
};

} // namespace kyrax
