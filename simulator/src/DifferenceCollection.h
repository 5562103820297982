// One module's side of a difference collection: armed by "F", run between the
// broadcasts "O" and "H", read with "D" (16-bit readings with sum and count)
// or "X" (32-bit counts). Readings are taken on a fixed grid from the start;
// the grid is evaluated when the run stops, so no timer is needed.
#pragma once

#include "ReadingGenerator.h"
#include "kyraxsim/Simulator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kyraxsim::detail {

class DifferenceCollection {
public:
    using TakeReading = std::function<ReadingStep(Clock::time_point)>;
    using Phase = ModuleState::DifferencePhase;

    static constexpr std::chrono::milliseconds GridInterval{1};
    // The record's count field has 24 bits; a longer run takes no more readings.
    static constexpr std::uint64_t MaxReadings = 0xFFFFFF;

    // "F": ready for the next start, the previous results forgotten.
    void arm();
    // Reset: no collection at all.
    void disarm() { *this = DifferenceCollection(); }
    // Broadcasts "O" and "H"; each returns a note for the trace (empty when
    // the module was not concerned).
    std::string start(Clock::time_point now);
    std::string stop(Clock::time_point now, const TakeReading& take);

    Phase phase() const { return phase_; }
    // Answers to "D" and "X" once stopped: the record, or "!" n for a module
    // error seen during the run ("X" also for a reading out of range).
    std::vector<std::uint8_t> record1() const;
    std::vector<std::uint8_t> record2() const;

    void describe(ModuleState& state) const;

private:
    void add(const ReadingStep& step);

    Phase phase_ = Phase::Off;
    Clock::time_point start_{};
    Clock::time_point stop_{};
    std::uint64_t readings_ = 0;   // grid readings taken
    std::uint64_t summed_ = 0;     // readings in range, the ones summed
    std::int64_t min_ = 0;
    std::int64_t max_ = 0;
    std::int64_t sum_ = 0;
    bool underRange_ = false;
    bool overRange_ = false;
    std::uint8_t firstRange_ = 0;  // "!" number of the first reading out of range
    std::uint8_t firstError_ = 0;  // first scripted module error
};

}  // namespace kyraxsim::detail
