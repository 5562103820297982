// Evaluates a ReadingSource over time or over readings taken.
#pragma once

#include "kyraxsim/Bench.h"

#include <chrono>
#include <random>

namespace kyraxsim::detail {

using Clock = std::chrono::steady_clock;

class ReadingGenerator {
public:
    explicit ReadingGenerator(ReadingSource source, Clock::time_point start = Clock::now());

    // The reading due now. With advance, a scripted source moves to its next
    // step and a per-reading source to its next second.
    ReadingStep sample(Clock::time_point now, bool advance);

private:
    double waveAt(double t) const;

    ReadingSource source_;
    Clock::time_point start_;
    std::mt19937 random_;
    std::size_t scriptIndex_ = 0;
    std::uint64_t taken_ = 0;
};

}  // namespace kyraxsim::detail
