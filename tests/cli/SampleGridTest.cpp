// The pacing of repeated samples, as a plain calculation: which slot of the
// grid comes next, from the time since the first sample.
#include "SampleGrid.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using kyrax::nextGridSlot;

TEST(SampleGrid, MissedSlotsAreSkippedAndTheNextStaysOnTheGrid)
{
    const struct {
        const char* situation;
        std::chrono::milliseconds sinceStart;
        std::int64_t lastSlot;
        std::int64_t next;
    } cases[] = {
        {"on time: the next slot is still to come", 105ms, 1, 2},
        {"right after the first sample", 0ms, 0, 1},
        {"woken exactly at the next slot", 200ms, 1, 2},
        {"a sample took a little longer than a period", 215ms, 1, 3},
        {"a stall of several periods", 1030ms, 1, 11},
        {"a stall that ends exactly on a slot", 1000ms, 1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(nextGridSlot(c.sinceStart, 100ms, c.lastSlot), c.next);
    }
}

TEST(SampleGrid, TheGridGivesEachSlotItsTime)
{
    const auto start = kyrax::GridClock::now();
    const kyrax::SampleGrid grid(start, 4.0);
    EXPECT_EQ(grid.due(3) - start, 750ms);
    EXPECT_DOUBLE_EQ(grid.seconds(3), 0.75);
    // A slot already past is never taken: the next is one still to come.
    EXPECT_GT(grid.due(grid.next(0)), start);
}

} // namespace
