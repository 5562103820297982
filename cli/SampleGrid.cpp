/*
 * Computes grid slots. nextGridSlot picks the slot after lastSlot, skipping any slot already past.
 * SampleGrid fixes the start and period, so next() only has to read the clock.
 */
#include "SampleGrid.h"

#include <algorithm>

namespace kyrax {

std::int64_t nextGridSlot(GridClock::duration sinceStart, GridClock::duration period, std::int64_t lastSlot)
{
    // With no time elapsed, or no usable period, the answer is simply the following slot.
    if (period.count() <= 0 || sinceStart.count() <= 0)
        return lastSlot + 1;
    // The first slot due at or after now.
    const std::int64_t upcoming = (sinceStart.count() + period.count() - 1) / period.count();
    return std::max(lastSlot + 1, upcoming);
}

// The period is at least one clock tick, so nextGridSlot never divides by zero.
SampleGrid::SampleGrid(GridClock::time_point start, double samplesPerSecond)
    : start(start),
      period(std::max(GridClock::duration(1), std::chrono::duration_cast<GridClock::duration>(
                                                   std::chrono::duration<double>(1.0 / samplesPerSecond))))
{
}

std::int64_t SampleGrid::next(std::int64_t lastSlot) const
{
    return nextGridSlot(GridClock::now() - start, period, lastSlot);
}

double SampleGrid::seconds(std::int64_t slot) const
{
    return std::chrono::duration<double>(slot * period).count();
}

} // namespace kyrax
