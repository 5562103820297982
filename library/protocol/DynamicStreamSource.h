// What a dynamic collection needs from the controller's transport: the
// parts of a stream that differ from one kind of controller to the next.
// The collection's stream session (library/modes/) does the rest for every
// transport alike: the reader and decoder threads, the packet queue, the
// flags of the connection record, the time limits after a stop, the modules'
// stop commands and the completion.
//
// Contract. A transport hands out one source per collection
// (KyraxTransport::OpenDynamicStream). Every call below comes from the
// session's reader thread, in this order, while that thread holds the
// network's ExchangeLock, so the source is the connection's only user:
//
//   SendStart(mode)
//   NextPacket(deadline)   repeatedly, until the stream ends
//   SendStop(WhileStreaming)   at most once, when a stop is asked for
//   ... NextPacket goes on until the controller's last packet ...
//   SendStop(AfterStream)      once the stream has ended, even on teardown
//   (the modules' stop commands)
//   DropLeftovers()
//
// None of the calls may throw: a failure of the connection is told by
// NextPacket (ConnectionLost), and a stop that cannot be sent is simply not
// answered (the session's time limits end the stream then).
//
// A polled controller fits the same shape: its NextPacket sends one poll,
// reads the answer, checks it (a CRC, say) and polls again itself, as often
// as the controller allows, when the answer is damaged; it ends the stream
// with Ended and its status (243 for a packet that stays corrupt) when it
// gives up. It may return later than the deadline by up to one poll's time.
#pragma once

#include "KyraxDynamicMode.h"

#include <chrono>
#include <vector>

namespace KyraxLibrary {

// What one look at the stream gave.
struct StreamFetch {
    enum class Kind {
        // A whole packet with readings, in `packet` (laid out as the decoder
        // expects it: 12 bytes of the transport's own, the sample count at
        // bytes 12-13, then the samples). A non-zero `status` ends the
        // stream with that status once the packet is queued.
        Packet,
        // The controller is alive but gave no packet with readings: part of
        // a packet, or a whole packet without readings and status 0.
        Pending,
        // Nothing arrived before the deadline.
        Silent,
        // The stream ended with `status` and nothing to keep: a packet
        // without readings carrying a final status, or one that stayed
        // corrupt.
        Ended,
        // The connection is gone; the session ends the stream with Timeout.
        ConnectionLost,
    };
    Kind kind = Kind::Silent;
    int status = 0;
    std::vector<unsigned char> packet;
};

enum class StreamStopMoment {
    // A stop asked for while the controller still streams: what it has sent
    // and what it sends until its last packet is still wanted, so nothing
    // may be dropped.
    WhileStreaming,
    // The stream is over: what is left on the line may be dropped, and the
    // controller is given the time its stop command needs to settle.
    AfterStream,
};

class DynamicStreamSource {
public:
    DynamicStreamSource() = default;
    virtual ~DynamicStreamSource() = default;
    DynamicStreamSource(const DynamicStreamSource&) = delete;
    DynamicStreamSource& operator=(const DynamicStreamSource&) = delete;

    // Sends the controller the command that starts its stream for `mode`.
    virtual void SendStart(const sDynamicMode& mode) = 0;
    // Waits, until `deadline` as far as the controller allows, for the next
    // packet.
    virtual StreamFetch NextPacket(std::chrono::steady_clock::time_point deadline) = 0;
    // Sends the controller's stop command.
    virtual void SendStop(StreamStopMoment moment) = 0;
    // Last call, after the modules' stop commands: drops whatever the
    // controller sent meanwhile, so the next command reads its own answer.
    virtual void DropLeftovers() {}
};

} // namespace KyraxLibrary
