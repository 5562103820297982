/*
 * Holds the readings a module gathers in buffered mode until the host reads them in batches.
 * Arming selects Sync or Sample mode and clears everything but the capacity. In Sync, startGrid
 * fixes a time grid, and catchUp fills in every grid point due by now, but only when stop or read
 * calls it. In Sample, each sample call stores one reading. Readings come from a caller-supplied
 * TakeReading given the time point. read reports an overflow or a stored module error as a refusal
 * before handing out data. describe copies the counters and flags into a ModuleState.
 */
#include "BufferedCollection.h"

#include "Module.h"
#include "kyraxsim/Wire.h"

#include <algorithm>

namespace kyraxsim::detail {

namespace {

// Under range becomes 0x8000 and over range 0xFFFF. Counts are clamped to ±32767, so none lands on
// 0x8000: 40000 goes out as 0x7FFF and -40000 as 0x8001.
std::uint16_t rawReading(const ReadingStep& step)
{
    switch (step.kind) {
    case ReadingStep::Kind::UnderRange:
        return 0x8000;
    case ReadingStep::Kind::OverRange:
        return 0xFFFF;
    default:
        // Counts beyond 16 bits would wrap onto the range markers, and so
        // would -1 (0xFFFF): it goes out as 0, the nearest value that is not
        // a marker.
        return step.value == -1 ? 0 : static_cast<std::uint16_t>(std::clamp(step.value, -32767, 32767) & 0xFFFF);
    }
}

// The result is '!' followed by the error number twice.
std::vector<std::uint8_t> bufferRefusal(std::uint8_t n)
{
    // The host takes the error number of a read-buffer refusal from the third
    // byte; the second carries it too, as in every other refusal.
    return {'!', n, n};
}

}  // namespace

// The object is rebuilt from its capacity alone, so buffered readings, counters, overflow flags,
// the stopped state and grid times all clear. The mode and ktus are set afterwards, because the
// rebuild would clear them too.
void BufferedCollection::arm(ModuleState::BufferedMode mode, int ktus)
{
    const std::size_t capacity = capacity_;
    *this = BufferedCollection(capacity);
    mode_ = mode;
    ktus_ = ktus;
}

void BufferedCollection::armSync(int ktus)
{
    arm(ModuleState::BufferedMode::Sync, ktus);
}

void BufferedCollection::armSample()
{
    arm(ModuleState::BufferedMode::Sample, 0);
}

// taken_, dropped_, overflowed_, stopped_ and the grid times are kept for describe.
void BufferedCollection::leave()
{
    // What happened stays visible in the state until the next arming.
    mode_ = ModuleState::BufferedMode::None;
    buffer_.clear();
    gridRunning_ = false;
    overflowUnreported_ = false;
}

// Only Sync mode has a grid. A second call while running changes nothing, and the returned text is
// a note for the caller, empty when nothing happened.
std::string BufferedCollection::startGrid(Clock::time_point now)
{
    if (mode_ != ModuleState::BufferedMode::Sync) {
        return {};
    }
    if (gridRunning_) {
        return "sync grid already running";
    }
    gridRunning_ = true;
    stopped_ = false;
    gridStart_ = now;
    nextGridPoint_ = 0;
    return "sync grid starts, every " + std::to_string(interval().count() / 1000) + " us";
}

// Grid points due up to now are stored before the grid stops, so a read after stop still sees
// them. A second stop returns empty.
std::string BufferedCollection::stop(Clock::time_point now, const TakeReading& take)
{
    if (!armed() || stopped_) {
        return {};
    }
    if (gridRunning_) {
        catchUp(now, take);
        gridRunning_ = false;
        gridStop_ = now;
    }
    stopped_ = true;
    return "buffered stop, " + std::to_string(buffer_.size()) + " held";
}

std::string BufferedCollection::sample(Clock::time_point now, const TakeReading& take)
{
    if (mode_ != ModuleState::BufferedMode::Sample || stopped_) {
        return {};
    }
    store(take(now));
    return "sample, " + std::to_string(buffer_.size()) + " held";
}

// Point 0 lies at gridStart, so due = floor((now - gridStart) / interval) + 1. For example, with a
// 1 ms interval and now 3.5 ms after the start, due is 4 (points at 0, 1, 2 and 3 ms). Each point
// is read at its own grid time, not at now.
void BufferedCollection::catchUp(Clock::time_point now, const TakeReading& take)
{
    if (!gridRunning_ || now < gridStart_) {
        return;
    }
    const std::uint64_t due = static_cast<std::uint64_t>((now - gridStart_) / interval()) + 1;
    while (nextGridPoint_ < due) {
        if (buffer_.size() >= capacity_) {
            // Nothing is read from a full buffer until the host reads, so the
            // remaining points are lost at once without taking them.
            noteLost(due - nextGridPoint_);
            nextGridPoint_ = due;
            break;
        }
        store(take(gridStart_ + interval() * static_cast<std::int64_t>(nextGridPoint_)));
        ++nextGridPoint_;
    }
}

// A full buffer counts the reading as lost. A module error is stored as an error entry, and
// anything else as its raw 16-bit form.
void BufferedCollection::store(const ReadingStep& step)
{
    if (buffer_.size() >= capacity_) {
        noteLost(1);
        return;
    }
    Entry entry;
    if (step.kind == ReadingStep::Kind::ModuleError) {
        entry.error = step.error;
    } else {
        entry.raw = rawReading(step);
    }
    buffer_.push_back(entry);
    ++taken_;
}

// dropped_ and overflowed_ accumulate until the next arming.
void BufferedCollection::noteLost(std::uint64_t readings)
{
    dropped_ += readings;
    overflowed_ = true;
    // One report per overflow: it ends when a read makes room again.
    if (!overflowing_) {
        overflowing_ = true;
        overflowUnreported_ = true;
    }
}

// Raises the same flags as a real loss but drops nothing, so dropped_ is unchanged.
void BufferedCollection::forceOverflow()
{
    overflowed_ = true;
    overflowing_ = true;
    overflowUnreported_ = true;
}

// The checks run in a fixed order: a pending overflow report is sent once, then an error at the
// front is consumed as a refusal, then an empty buffer is answered, and only then is data sent.
std::vector<std::uint8_t> BufferedCollection::read(Clock::time_point now, const TakeReading& take,
                                                   std::string& note)
{
    catchUp(now, take);
    if (overflowUnreported_) {
        overflowUnreported_ = false;
        note = "buffer overflowed, " + std::to_string(dropped_) + " readings lost";
        return bufferRefusal(moduleError::BufferFull);
    }
    if (!buffer_.empty() && buffer_.front().error != 0) {
        const std::uint8_t error = buffer_.front().error;
        buffer_.pop_front();
        note = "module error in the buffer";
        return bufferRefusal(error);
    }
    if (buffer_.empty()) {
        if (!armed() || stopped_) {
            note = "buffer empty and stopped";
            return bufferRefusal(moduleError::BufferEmptyStopped);
        }
        note = "buffer empty, still collecting";
        // Byte 1 is 2 * count + 1, so 1 here means no readings yet.
        return {'2', 1, 0};
    }
    std::vector<std::uint8_t> answer{'2', 0};
    std::size_t count = 0;
    // The loop stops at an error entry, so the next read reports that error on its own.
    while (count < ReadingsPerAnswer && !buffer_.empty() && buffer_.front().error == 0) {
        answer.push_back(static_cast<std::uint8_t>(buffer_.front().raw & 0xFF));
        answer.push_back(static_cast<std::uint8_t>(buffer_.front().raw >> 8));
        buffer_.pop_front();
        ++count;
    }
    // For example, 3 readings give 7.
    answer[1] = static_cast<std::uint8_t>(2 * count + 1);
    answer.push_back(0);
    // The trailing byte is pushed as 0 and then replaced by readingChecksum, computed over the
    // whole answer with that byte still at 0.
    answer.back() = readingChecksum(answer.data(), answer.size());
    // Handing out data makes room, so a later loss starts a new overflow and a new report.
    overflowing_ = false;
    note = std::to_string(count) + " readings, " + std::to_string(buffer_.size()) + " left";
    return answer;
}

// Copies the collection's mode, grid times, counters and overflow flag into state, with the number
// of readings still held.
void BufferedCollection::describe(ModuleState& state) const
{
    state.bufferedMode = mode_;
    state.ktus = ktus_;
    state.syncRunning = gridRunning_;
    state.bufferedStopped = stopped_;
    state.syncStart = gridStart_;
    state.syncStop = gridStop_;
    state.bufferedTaken = taken_;
    state.bufferedDropped = dropped_;
    state.bufferedHeld = buffer_.size();
    state.bufferCapacity = capacity_;
    state.bufferOverflowed = overflowed_;
}

}  // namespace kyraxsim::detail
