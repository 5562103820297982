/*
 * Gathers one module's difference-collection results. arm() clears everything and readies the
 * module; start() records when the broadcast run begins. stop() then takes every reading on the 1
 * ms grid in one pass through the caller's TakeReading and folds each into running minimum,
 * maximum, sum and range or error flags. record1() and record2() build the two answer formats from
 * those totals, and describe() copies the phase and counters into a ModuleState. start() and
 * stop() only act in the phase before them, so a broadcast out of order leaves the state as it
 * was.
 */
#include "DifferenceCollection.h"

#include "Module.h"

#include <algorithm>

namespace kyraxsim::detail {

namespace {

// Writes the low `bytes` bytes of value, least significant first; bytes above that are dropped.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

// Clamping to ±32767 keeps the result off 0x8000 (-32768). For example, 40000 goes out as 0x7FFF
// and -5 as 0xFFFB.
std::uint16_t raw16(std::int64_t counts)
{
    // Counts beyond 16 bits would wrap onto the range markers, and so would
    // -1 (0xFFFF): it goes out as 0, the nearest value that is not a marker.
    return counts == -1 ? 0 : static_cast<std::uint16_t>(std::clamp<std::int64_t>(counts, -32767, 32767) & 0xFFFF);
}

}  // namespace

// Assigning a fresh object wipes readings, extremes, flags and times from any earlier run before
// setting the phase.
void DifferenceCollection::arm()
{
    *this = DifferenceCollection();
    phase_ = Phase::Armed;
}

// An empty string tells the caller this module was not armed, so the broadcast did not concern it.
std::string DifferenceCollection::start(Clock::time_point now)
{
    if (phase_ != Phase::Armed) {
        return {};
    }
    phase_ = Phase::Running;
    start_ = now;
    return "difference starts";
}

std::string DifferenceCollection::stop(Clock::time_point now, const TakeReading& take)
{
    if (phase_ != Phase::Running) {
        return {};
    }
    // One reading per whole grid step plus the one at the start. For example, a run of 2.5 ms
    // gives 3 readings, at 0, 1 and 2 ms.
    const auto points = static_cast<std::uint64_t>((now - start_) / GridInterval) + 1;
    // Readings beyond MaxReadings are not taken, so readings_ never exceeds what the 24-bit count
    // field can carry.
    for (std::uint64_t k = 0; k < std::min(points, MaxReadings); ++k) {
        add(take(start_ + GridInterval * static_cast<std::int64_t>(k)));
    }
    phase_ = Phase::Stopped;
    stop_ = now;
    return "difference stops, " + std::to_string(readings_) + " readings";
}

void DifferenceCollection::add(const ReadingStep& step)
{
    ++readings_;
    switch (step.kind) {
    case ReadingStep::Kind::Value:
        // The first in-range reading seeds both extremes; out-of-range steps never touch min_ or
        // max_.
        if (summed_ == 0) {
            min_ = max_ = step.value;
        } else {
            min_ = std::min<std::int64_t>(min_, step.value);
            max_ = std::max<std::int64_t>(max_, step.value);
        }
        sum_ += step.value;
        ++summed_;
        break;
    case ReadingStep::Kind::UnderRange:
        underRange_ = true;
        // Only the first out-of-range kind is kept, so "X" reports whichever limit was crossed
        // first.
        firstRange_ = firstRange_ != 0 ? firstRange_ : moduleError::UnderRange;
        break;
    case ReadingStep::Kind::OverRange:
        overRange_ = true;
        firstRange_ = firstRange_ != 0 ? firstRange_ : moduleError::OverRange;
        break;
    case ReadingStep::Kind::ModuleError:
        firstError_ = firstError_ != 0 ? firstError_ : step.error;
        break;
    }
}

std::vector<std::uint8_t> DifferenceCollection::record1() const
{
    // A module error outranks everything else in the record.
    if (firstError_ != 0) {
        return {'!', firstError_};
    }
    // A range marker replaces the extreme on its side; with no reading in
    // range both extremes take the markers that were seen.
    std::uint16_t rawMin = summed_ > 0 ? raw16(min_) : 0;
    std::uint16_t rawMax = summed_ > 0 ? raw16(max_) : 0;
    if (underRange_) {
        rawMin = 0x8000;
    }
    if (overRange_) {
        rawMax = 0xFFFF;
    }
    // With no reading in range and exactly one side crossed, both fields carry that marker. If
    // both sides were crossed, the two flags above have already set 0x8000 and 0xFFFF.
    if (summed_ == 0 && underRange_ != overRange_) {
        rawMin = rawMax = underRange_ ? 0x8000 : 0xFFFF;
    }
    std::vector<std::uint8_t> answer{'D'};
    putLe(answer, rawMin, 2);
    putLe(answer, rawMax, 2);
    // The sum field is 40 bits wide, so higher bits of the sum are cut off.
    putLe(answer, static_cast<std::uint64_t>(sum_) & 0xFFFFFFFFFFull, 5);
    putLe(answer, std::min<std::uint64_t>(summed_, MaxReadings), 3);
    return answer;
}

std::vector<std::uint8_t> DifferenceCollection::record2() const
{
    if (firstError_ != 0) {
        return {'!', firstError_};
    }
    // "X" has no room for range markers, so any out-of-range reading is reported as its "!" number
    // instead.
    if (firstRange_ != 0) {
        return {'!', firstRange_};
    }
    std::vector<std::uint8_t> answer{'X'};
    putLe(answer, static_cast<std::uint32_t>(min_), 4);
    putLe(answer, static_cast<std::uint32_t>(max_), 4);
    return answer;
}

void DifferenceCollection::describe(ModuleState& state) const
{
    state.difference = phase_;
    state.differenceStart = start_;
    state.differenceStop = stop_;
    state.differenceReadings = readings_;
}

}  // namespace kyraxsim::detail
