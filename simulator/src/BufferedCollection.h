// One module's side of a buffered collection: armed by set mode 11 (Sync) or
// 21 (Sample), driven by the broadcast control actions, emptied by the
// read-buffer command "2". There is no timer: the Sync grid is evaluated from
// the clock whenever the module next hears anything, so readings appear at the
// grid points they belong to however late the module looks at them.
#pragma once

#include "ReadingGenerator.h"
#include "kyraxsim/Simulator.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kyraxsim::detail {

class BufferedCollection {
public:
    using TakeReading = std::function<ReadingStep(Clock::time_point)>;

    // Readings in one answer to "2": the answer's length byte counts the
    // reading bytes and the checksum, and the whole answer must fit the
    // controller's one-byte length.
    static constexpr std::size_t ReadingsPerAnswer = 126;
    // Duration of one KTU (102.4 microseconds).
    static constexpr std::chrono::nanoseconds KtuLength{102400};

    explicit BufferedCollection(std::size_t capacity) : capacity_(capacity) {}

    // Set mode 11 / 21: a new collection with an empty buffer.
    void armSync(int ktus);
    void armSample();
    // Set mode 0 and control action 0: back to normal, the buffer is discarded.
    void leave();

    // Control actions 1, 2 and 3; each returns a note for the trace (empty
    // when the module was not concerned).
    std::string startGrid(Clock::time_point now);
    std::string stop(Clock::time_point now, const TakeReading& take);
    std::string sample(Clock::time_point now, const TakeReading& take);

    // Takes the Sync readings whose grid points have passed.
    void catchUp(Clock::time_point now, const TakeReading& take);

    // The answer to "2": the next chunk with its reading checksum, or a
    // three-byte refusal "!" n n (see README).
    std::vector<std::uint8_t> read(Clock::time_point now, const TakeReading& take, std::string& note);

    void setCapacity(std::size_t capacity) { capacity_ = capacity; }
    // The next read reports a full buffer, as after readings were lost.
    void forceOverflow();

    bool armed() const { return mode_ != ModuleState::BufferedMode::None; }
    void describe(ModuleState& state) const;

private:
    struct Entry {
        std::uint16_t raw = 0;
        std::uint8_t error = 0;  // a scripted module error in place of a reading
    };

    void arm(ModuleState::BufferedMode mode, int ktus);
    void store(const ReadingStep& step);
    void noteLost(std::uint64_t readings);
    std::chrono::nanoseconds interval() const { return KtuLength * ktus_; }

    ModuleState::BufferedMode mode_ = ModuleState::BufferedMode::None;
    int ktus_ = 0;
    std::size_t capacity_;
    std::deque<Entry> buffer_;
    bool gridRunning_ = false;
    bool stopped_ = false;
    Clock::time_point gridStart_{};
    Clock::time_point gridStop_{};
    std::uint64_t nextGridPoint_ = 0;  // index of the next grid point not yet taken
    std::uint64_t taken_ = 0;
    std::uint64_t dropped_ = 0;
    bool overflowed_ = false;          // since arming
    bool overflowing_ = false;         // full since the last read that made room
    bool overflowUnreported_ = false;
};

}  // namespace kyraxsim::detail
