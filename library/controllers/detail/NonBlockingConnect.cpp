#include "detail/NonBlockingConnect.h"

#include "detail/PollWait.h"

#include <cerrno>
#include <poll.h>

namespace KyraxLibrary::detail {

namespace {

// Waits for a connect in progress on `fd` to finish within `limit`.
int FinishConnect(int fd, std::chrono::milliseconds limit)
{
    const eWaitResult wait = WaitForDescriptor(fd, POLLOUT, SteadyClock::now() + limit);
    if (wait == eWaitResult::TimedOut)
        return ETIMEDOUT;
    // Writable is not connected: a refused connection is writable at once, so
    // the socket's own error decides.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

int ConnectNonBlocking(int fd, const sockaddr* peer, socklen_t length, std::chrono::milliseconds limit)
{
    if (!MakeNonBlocking(fd))
        return errno;
    if (::connect(fd, peer, length) == 0)
        return 0;
    return errno == EINPROGRESS ? FinishConnect(fd, limit) : errno;
}

} // namespace KyraxLibrary::detail
