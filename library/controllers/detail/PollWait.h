// Waiting for a descriptor with a deadline instead of sleeping in steps: a
// reply is taken the moment it is there and a silent device costs no CPU.
#pragma once

#include <chrono>

namespace KyraxLibrary::detail {

using SteadyClock = std::chrono::steady_clock;

// Closed: the descriptor reports a hang-up or an error and none of the
// events asked for.
enum class eWaitResult { Ready, TimedOut, Closed, Failed };

// Waits until `fd` reports one of `events`, a hang-up or an error, or the
// deadline passes. Signals do not shorten the wait.
eWaitResult WaitForDescriptor(int fd, short events, SteadyClock::time_point deadline);

// Sets O_NONBLOCK; returns false when the descriptor refuses.
bool MakeNonBlocking(int fd);

} // namespace KyraxLibrary::detail
