// Ctrl-C (and SIGTERM) as a request to stop: the signal handler only sets a
// flag and writes to a pipe; the command loops look at the flag between
// library calls and wait on the pipe, so that an interrupted command still
// cancels a notify and disconnects its networks. A second Ctrl-C ends the
// process at once.
#pragma once

#include <chrono>

namespace kyrax {

class InterruptHandler {
public:
    // Installs the handlers; the destructor restores the previous ones.
    InterruptHandler();
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    static bool requested();
    // Waits until `deadline` or an interrupt, whichever comes first; returns
    // false when interrupted.
    static bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // The same, and also returns (true) as soon as `readyFd` is readable; the
    // caller drains it.
    static bool waitUntil(std::chrono::steady_clock::time_point deadline, int readyFd);
};

} // namespace kyrax
