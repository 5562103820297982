// A stream socket to an interface controller (TCP or RFCOMM): sends without
// the broken-pipe signal, reads with a deadline, and replaces a connection
// found broken or left behind by a read that timed out. The connection itself
// is made by the opener the owner supplies.
#pragma once

#include "detail/ByteStream.h"
#include "detail/PollWait.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace KyraxLibrary::detail {

// What one wait-and-receive of a stream reader brought.
struct SocketReceive {
    std::size_t Bytes = 0;
    // The connection is closed (by the peer or by a failure); nothing more
    // will arrive on it.
    bool Closed = false;
};

class SocketStream : public ByteStream {
public:
    // Returns a connected stream socket, or -1 after writing why to standard
    // error.
    using Opener = std::function<int()>;

    explicit SocketStream(Opener opener);
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // Connects through the opener; from then on the stream keeps itself
    // connected (see Write) until Close().
    bool Open();
    // Closes the connection for good: until the next Open() every operation
    // fails at once and nothing reconnects. Safe to call from another thread
    // while an operation runs; it waits for that operation to end.
    void Close();
    bool IsOpen() const { return fd >= 0; }
    // The system error number of the last failure (0: none yet).
    int LastError() const { return lastError; }

    // Sends every byte within WriteLimit. A connection found broken, aborted
    // or reset, or given up after a read that came up short, is replaced
    // once and the whole buffer sent again on the new connection.
    bool Write(const unsigned char* bytes, std::size_t count) override;
    // Collects `count` bytes within ReadLimit; stops early when the peer
    // closes the connection. A read that comes up short gives the connection
    // up: the rest of that answer may still be on its way, and on a new
    // connection it can never be taken for the answer to a later request.
    std::size_t Read(unsigned char* buffer, std::size_t count) override;
    // Discards everything received and not yet read.
    void Flush() override;
    // Whether bytes beyond what the reads so far asked for have arrived.
    bool HasUnreadInput();
    // Waits until bytes are there, the connection ends or `deadline` passes,
    // then moves as many as are there (at most `count`) into buffer with one
    // receive. For readers of a continuous stream, which check their own
    // flags between calls; nothing arriving in time is not an error.
    SocketReceive ReadAvailable(unsigned char* buffer, std::size_t count, SteadyClock::time_point deadline);

    static constexpr std::chrono::milliseconds WriteLimit{1500};
    static constexpr std::chrono::milliseconds ReadLimit{1500};

private:
    // Both expect `io` held.
    bool connect();
    void disconnect();
    bool peerHasClosed() const;
    // Moves up to `count` already received bytes into buffer.
    std::size_t takePending(unsigned char* buffer, std::size_t count);

    Opener opener;
    // Held by every operation for its whole length, so that a Close() from
    // another thread never pulls the descriptor from under one (nor lets its
    // number be reused while one still polls it).
    std::mutex io;
    std::atomic<int> fd{-1};
    // Closed by the owner, or never opened: nothing may reconnect.
    bool closed = true;
    // The connection cannot be trusted any more (the peer broke it, or an
    // answer on it came late): reads stop at once and the next write
    // replaces it.
    bool abandoned = false;
    std::atomic<int> lastError{0};
    // Bytes received beyond what the last read asked for; a whole answer
    // usually arrives in one segment, so one receive call serves its header,
    // data and trailer.
    std::vector<unsigned char> pending;
    std::size_t pendingStart = 0;
};

} // namespace KyraxLibrary::detail
