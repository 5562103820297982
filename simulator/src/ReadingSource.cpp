/*
 * Builds ReadingSource values, each factory setting the kind and just the fields that kind uses,
 * and turns them into readings with ReadingGenerator. sample either walks the script step by step
 * or evaluates a wave at a time t, which is seconds since start_ or, for a per-reading source, the
 * number of readings taken. It then adds uniform noise and rounds to whole counts. Only calls with
 * advance change state (script index, taken count, random engine), so any number of peeks in
 * between leave the sequence unchanged.
 */
#include "ReadingGenerator.h"

#include <cmath>
#include <utility>

namespace kyraxsim {

ReadingSource ReadingSource::constant(double counts)
{
    ReadingSource s;
    s.kind = Kind::Constant;
    s.center = counts;
    return s;
}

ReadingSource ReadingSource::sine(double center, double amplitude, double periodSeconds, double noise,
                                  std::uint32_t seed)
{
    ReadingSource s;
    s.kind = Kind::Sine;
    s.center = center;
    s.amplitude = amplitude;
    s.periodSeconds = periodSeconds;
    s.noise = noise;
    s.seed = seed;
    return s;
}

ReadingSource ReadingSource::ramp(double center, double amplitude, double periodSeconds, double noise,
                                  std::uint32_t seed)
{
    // Every field is shared with sine and only the kind differs, so waveAt reads the same center,
    // amplitude and period for both.
    ReadingSource s = sine(center, amplitude, periodSeconds, noise, seed);
    s.kind = Kind::Ramp;
    return s;
}

ReadingSource ReadingSource::noisy(double center, double noise, std::uint32_t seed)
{
    ReadingSource s;
    s.kind = Kind::Noise;
    s.center = center;
    s.noise = noise;
    s.seed = seed;
    return s;
}

ReadingSource ReadingSource::scripted(std::vector<ReadingStep> steps, bool loop)
{
    ReadingSource s;
    s.kind = Kind::Script;
    s.script = std::move(steps);
    s.loop = loop;
    return s;
}

namespace detail {

// random_ is seeded from source_.seed after the move, which works because source_ is declared
// before random_; equal seeds give equal noise sequences.
ReadingGenerator::ReadingGenerator(ReadingSource source, Clock::time_point start)
    : source_(std::move(source)), start_(start), random_(source_.seed)
{
}

double ReadingGenerator::waveAt(double t) const
{
    // A period of zero or less is treated as one second, keeping the divisions finite.
    const double period = source_.periodSeconds > 0 ? source_.periodSeconds : 1.0;
    switch (source_.kind) {
    case ReadingSource::Kind::Sine:
        return source_.center + source_.amplitude * std::sin(2.0 * M_PI * t / period);
    case ReadingSource::Kind::Ramp: {
        // Example: center 100, amplitude 10, period 4 and t = 1 give phase 0.25 and a value of 95;
        // the value climbs from 90 toward 110 and drops back to 90 at each period.
        const double phase = std::fmod(t, period) / period;  // 0..1
        return source_.center - source_.amplitude + 2.0 * source_.amplitude * phase;
    }
    // Constant and Noise sources give the center here; noise is added afterwards by sample.
    default:
        return source_.center;
    }
}

ReadingStep ReadingGenerator::sample(Clock::time_point now, bool advance)
{
    if (source_.kind == ReadingSource::Kind::Script) {
        if (source_.script.empty()) {
            return ReadingStep::counts(0);
        }
        // With three steps, successive advancing calls return steps 0, 1, 2 and then step 2 again,
        // or step 0 when looping. A call without advance repeats the current step.
        const ReadingStep step = source_.script[scriptIndex_];
        if (advance) {
            if (scriptIndex_ + 1 < source_.script.size()) {
                ++scriptIndex_;
            } else if (source_.loop) {
                scriptIndex_ = 0;
            }
        }
        return step;
    }
    // For a per-reading source each advancing call moves t by one, so a period of 10 spans ten
    // readings.
    const double t = source_.perReading ? static_cast<double>(taken_)
                                        : std::chrono::duration<double>(now - start_).count();
    double value = waveAt(t);
    if (source_.noise > 0) {
        // A draw only when the reading is really taken keeps a seeded sequence
        // the same whatever peeks happened in between.
        if (advance) {
            std::uniform_real_distribution<double> spread(-source_.noise, source_.noise);
            value += spread(random_);
        }
    }
    if (advance) {
        ++taken_;
    }
    // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return ReadingStep::counts(static_cast<std::int32_t>(std::lround(value)));
}

}  // namespace detail
}  // namespace kyraxsim
