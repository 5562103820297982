#include "Interrupt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kyrax {

namespace {

std::atomic<bool> stopRequested{false};
int wakeRead = -1;
int wakeWrite = -1;
struct sigaction previousInt;
struct sigaction previousTerm;

void onInterrupt(int)
{
    const int saved = errno;
    stopRequested.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(wakeWrite, &byte, 1);
    static const char notice[] = "\nkyrax: stopping... (Ctrl-C again to quit at once)\n";
    ignored = write(STDERR_FILENO, notice, sizeof notice - 1);
    errno = saved;
}

} // namespace

InterruptHandler::InterruptHandler()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // The second signal finds the default action again and ends the process.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
    // A reader that went away (kyrax ... | head) shows as a failed write, so
    // the command can still stop cleanly.
    std::signal(SIGPIPE, SIG_IGN);
}

InterruptHandler::~InterruptHandler()
{
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    if (wakeRead >= 0) {
        close(wakeRead);
        close(wakeWrite);
        wakeRead = wakeWrite = -1;
    }
}

bool InterruptHandler::requested()
{
    return stopRequested.load();
}

bool InterruptHandler::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    return waitUntil(deadline, -1);
}

bool InterruptHandler::waitUntil(std::chrono::steady_clock::time_point deadline, int readyFd)
{
    using namespace std::chrono;
    while (!requested()) {
        // Rounded up: a deadline less than a millisecond away would otherwise
        // return early and leave the caller's loop spinning until it passes.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return true;
        // A negative descriptor is left out by poll; without the pipe poll
        // still sleeps and the flag is checked each round.
        pollfd watched[2] = {{wakeRead, POLLIN, 0}, {readyFd, POLLIN, 0}};
        const int ready = poll(watched, 2, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready > 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0)
            return !requested();
    }
    return false;
}

} // namespace kyrax
