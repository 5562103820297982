// The reader of a collection's stream: the body of the stream session's
// reader thread, the same for every controller; what differs comes from the
// transport's DynamicStreamSource.
#pragma once

#include "DynamicStreamSource.h"
#include "KyraxDynamicMode.h"

#include <chrono>

namespace KyraxLibrary {
struct NetworkConfiguration;
}

namespace KyraxLibrary::detail {

class DynamicPacketQueue;

// How long a controller may take to end its stream once the stop command
// has gone out: silent this long since its last bytes, or still streaming
// this long after the command, it is given up with Timeout.
struct StreamStopLimits {
    std::chrono::milliseconds silence{3000};
    std::chrono::milliseconds streaming{10000};
};

// Holds the network's ExchangeLock for the whole stream, so it is the
// connection's only user until the stream has ended and the stop commands
// have gone out. Sends the start command, then queues each packet with
// readings; a non-zero status ends the stream with that status in
// DynamicError. On DynamicStopRequest it sends the stop command once and
// reads on for the controller's last packet; a controller that does not end
// its stream within `limits`, or a lost connection, ends it with Timeout;
// DynamicAbort ends it at once. Then it clears DynamicRunning, sends the stop
// command again, runs the dynamic controller's StopCommands (not when
// aborting), lets the source drop what is left, frees the connection and
// only then sets DynamicFinished: a completion callback may go straight on
// with commands.
void ReadDynamicStream(NetworkConfiguration* config, DynamicStreamSource& source, DynamicPacketQueue& queue,
                       const sDynamicMode& mode, const StreamStopLimits& limits);

} // namespace KyraxLibrary::detail
