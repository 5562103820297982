/*
 * Implements the deadline wait with poll, working out the time left on every pass so that an
 * interrupted or early poll resumes against the same deadline, and the switch to non-blocking mode
 * used before connecting.
 */
#include "detail/PollWait.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

namespace KyraxLibrary::detail {

eWaitResult WaitForDescriptor(int fd, short events, SteadyClock::time_point deadline)
{
    for (;;) {
        // Rounded up, so a deadline 0.3 ms away still polls for 1 ms instead of spinning on a zero
        // timeout.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left.count() < 0)
            return eWaitResult::TimedOut;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready > 0)
            return (entry.revents & events) != 0 ? eWaitResult::Ready : eWaitResult::Closed;
        if (ready == 0) {
            if (SteadyClock::now() >= deadline)
                return eWaitResult::TimedOut;
            continue;
        }
        if (errno != EINTR)
            return eWaitResult::Failed;
    }
}

bool MakeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

} // namespace KyraxLibrary::detail
