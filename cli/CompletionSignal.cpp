/*
 * A non-blocking pipe links the library's completion callback to the waiting command. The write
 * end sits in a process-wide atomic, so the plain callback can write one byte from any thread. The
 * command polls fd() and calls drain() to empty the pipe.
 */
#include "CompletionSignal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kyrax {

namespace {

// Global because the callback gets no object pointer, and atomic because the callback runs on the
// library's thread.
std::atomic<int> writeEnd{-1};

void onCollectionComplete(int)
{
    const char byte = 1;
    // A full pipe already says that something completed.
    [[maybe_unused]] const ssize_t ignored = write(writeEnd.load(), &byte, 1);
}

} // namespace

CompletionSignal::CompletionSignal()
{
    int fds[2];
    // O_NONBLOCK keeps the callback's write from blocking when the pipe is full, and lets drain's
    // read return once the pipe is empty.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot make a pipe to wait for the collection: ") +
                                 std::strerror(errno));
    readEnd = fds[0];
    writeEnd.store(fds[1]);
}

CompletionSignal::~CompletionSignal()
{
    // The stored descriptor is set to -1 before it is closed, so a later callback writes to -1 and
    // not to a closed descriptor number.
    close(writeEnd.exchange(-1));
    close(readEnd);
}

void (*CompletionSignal::callback())(int)
{
    return onCollectionComplete;
}

void CompletionSignal::drain()
{
    char bytes[64];
    while (read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace kyrax
