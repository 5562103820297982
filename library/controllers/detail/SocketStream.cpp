/*
 * Every public operation holds `io` for its whole run, so a Close() from another thread waits for
 * a read or write in progress. Three pieces of state steer it: `closed` forbids any reconnect,
 * `abandoned` stops reads and makes the next Write replace the connection, and `fd` is the live
 * descriptor. Write reconnects through the opener, while Read and ReadAvailable serve leftover
 * bytes from `pending` before receiving more.
 */
#include "detail/SocketStream.h"

#include "detail/PollWait.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace KyraxLibrary::detail {

namespace {

// Read receives up to this many bytes at once and keeps whatever lies beyond its request in
// `pending`.
constexpr std::size_t ReceiveChunk = 4096;
constexpr std::size_t FlushChunk = 5000;

// Errors meaning the connection itself is gone; only these earn Write one reconnect, and any other
// send error abandons the connection.
bool connectionLost(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN;
}

} // namespace

SocketStream::SocketStream(Opener open) : opener(std::move(open)) {}

SocketStream::~SocketStream() { Close(); }

bool SocketStream::Open()
{
    std::lock_guard lock(io);
    // The earlier connection goes first, together with its leftover input, so a reopened stream
    // never serves bytes from the old one.
    disconnect();
    closed = false;
    if (connect())
        return true;
    // A connection that could not be made at all is not made up for by the
    // next command either: the owner opens again.
    closed = true;
    return false;
}

void SocketStream::Close()
{
    std::lock_guard lock(io);
    closed = true;
    disconnect();
}

bool SocketStream::connect()
{
    const int socket = opener();
    if (socket < 0)
        return false;
    if (!MakeNonBlocking(socket)) {
        lastError = errno;
        ::close(socket);
        return false;
    }
    fd = socket;
    // A fresh connection starts trusted, clearing the abandonment of the one it replaces.
    abandoned = false;
    return true;
}

void SocketStream::disconnect()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    // Leftover bytes belong to the connection being closed and are dropped with it.
    pending.clear();
    pendingStart = 0;
}

bool SocketStream::peerHasClosed() const
{
    // Zero timeout: a check that never blocks for whether the peer shut its side, which an idle
    // socket otherwise shows only at the next receive.
    pollfd entry{fd, POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool SocketStream::Write(const unsigned char* bytes, std::size_t count)
{
    std::lock_guard lock(io);
    if (closed) {
        lastError = ENOTCONN;
        return false;
    }
    // One deadline covers waiting for buffer space and any reconnect, so a resent frame gets only
    // the time that is left.
    const auto deadline = SteadyClock::now() + WriteLimit;
    bool reopened = false;
    // A controller that dropped the connection while idle is reconnected
    // before the command goes out rather than losing the command.
    if (fd < 0 || abandoned || peerHasClosed()) {
        disconnect();
        if (!connect())
            return false;
        reopened = true;
    }
    std::size_t sent = 0;
    while (sent < count) {
        // MSG_NOSIGNAL turns a write to a broken connection into EPIPE instead of SIGPIPE, and
        // MSG_DONTWAIT keeps the send from blocking past the deadline.
        const ssize_t n = ::send(fd, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        // A send of zero bytes is counted as a lost connection, which sends it down the reconnect
        // path.
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            const eWaitResult wait = WaitForDescriptor(fd, POLLOUT, deadline);
            if (wait == eWaitResult::Ready || wait == eWaitResult::Closed)
                continue; // a closed socket reports its error on the next send
            lastError = ETIMEDOUT;
            return false;
        }
        lastError = error;
        // At most one reconnect per Write: a failure on a connection already replaced, here or at
        // entry, abandons it.
        if (connectionLost(error) && !reopened && SteadyClock::now() < deadline) {
            // Whatever part went out went to a dead connection: the whole
            // frame goes again on the new one.
            disconnect();
            if (!connect())
                return false;
            reopened = true;
            sent = 0;
            continue;
        }
        abandoned = true;
        return false;
    }
    return true;
}

std::size_t SocketStream::takePending(unsigned char* buffer, std::size_t count)
{
    // Example: pending holds 10 bytes with 4 taken; a request for 8 takes the other 6, and the
    // emptied buffer is reset.
    const std::size_t take = std::min(count, pending.size() - pendingStart);
    if (take == 0)
        return 0;
    std::memcpy(buffer, pending.data() + pendingStart, take);
    pendingStart += take;
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
    return take;
}

std::size_t SocketStream::Read(unsigned char* buffer, std::size_t count)
{
    std::lock_guard lock(io);
    // Fixed once, so every wait within this read shares one ReadLimit.
    const auto deadline = SteadyClock::now() + ReadLimit;
    std::size_t got = takePending(buffer, count);
    unsigned char chunk[ReceiveChunk];
    // Nothing is waiting yet right after a request: wait first, then take
    // whatever arrived in one receive.
    bool wait = true;
    // On a connection that is closed or abandoned, only the leftover bytes are returned.
    while (got < count && fd >= 0 && !abandoned) {
        if (wait) {
            const eWaitResult result = WaitForDescriptor(fd, POLLIN, deadline);
            if (result == eWaitResult::TimedOut || result == eWaitResult::Failed) {
                lastError = result == eWaitResult::TimedOut ? ETIMEDOUT : errno;
                abandoned = true;
                break;
            }
        }
        // Example: count 40 and a receive of 100 bytes leaves 40 in buffer and keeps 60 in pending
        // for the next read.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            const std::size_t use = std::min(std::size_t(n), count - got);
            std::memcpy(buffer + got, chunk, use);
            got += use;
            pending.insert(pending.end(), chunk + use, chunk + n);
            // Right after data the next pass receives at once; only EAGAIN sends it back to
            // waiting.
            wait = false;
            continue;
        }
        if (n == 0) {
            // The controller closed the connection; the next write reopens it.
            lastError = ECONNRESET;
            abandoned = true;
            break;
        }
        if (errno == EINTR) {
            wait = false;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            lastError = errno;
            abandoned = true;
            break;
        }
        wait = true;
    }
    return got;
}

SocketReceive SocketStream::ReadAvailable(unsigned char* buffer, std::size_t count,
                                          SteadyClock::time_point deadline)
{
    std::lock_guard lock(io);
    SocketReceive result;
    result.Bytes = takePending(buffer, count);
    // Any leftover bytes return at once even when fewer than count, so no receive mixes into the
    // same call.
    if (result.Bytes > 0 || count == 0)
        return result;
    if (fd < 0 || abandoned) {
        result.Closed = true;
        return result;
    }
    // Receive first: while a stream flows the bytes are usually there
    // already, and the wait would only cost a system call.
    for (;;) {
        // Unlike Read, this receives straight into the caller's buffer and never takes more than
        // count, so nothing new goes into pending.
        const ssize_t n = ::recv(fd, buffer, count, MSG_DONTWAIT);
        if (n > 0) {
            result.Bytes = std::size_t(n);
            return result;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            lastError = n == 0 ? ECONNRESET : errno;
            abandoned = true;
            result.Closed = true;
            return result;
        }
        // Both Ready and Closed go back to the receive, which then yields data, the end of the
        // stream or the socket's error.
        const eWaitResult wait = WaitForDescriptor(fd, POLLIN, deadline);
        // A timeout returns zero bytes without Closed and leaves the connection in use.
        if (wait == eWaitResult::TimedOut)
            return result;
        if (wait == eWaitResult::Failed) {
            lastError = errno;
            abandoned = true;
            result.Closed = true;
            return result;
        }
    }
}

bool SocketStream::HasUnreadInput()
{
    std::lock_guard lock(io);
    // Counts only bytes already received into pending; the socket is not asked.
    return pendingStart < pending.size();
}

void SocketStream::Flush()
{
    std::lock_guard lock(io);
    pending.clear();
    pendingStart = 0;
    if (fd < 0)
        return;
    unsigned char chunk[FlushChunk];
    for (;;) {
        // Drains without waiting: only bytes that have already arrived are discarded, and any
        // still in transit are left.
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        // An end of stream seen while draining marks the connection abandoned, so the next Write
        // reconnects.
        if (n == 0)
            abandoned = true;
        break;
    }
}

} // namespace KyraxLibrary::detail
