// The service loop's side of a dynamic stream: the connection that started it
// carries packets until the stream ends, listens only for the stop command,
// and keeps its own output buffer short so that a slow host's backlog waits in
// whole packets.
#include "Core.h"

#include <algorithm>

namespace kyraxsim::detail {

namespace {

// Packets move to the connection's buffer while it holds less than this.
constexpr std::size_t ConnectionWatermark = 64 * 1024;

constexpr std::uint8_t StopCommand[] = {'Y', 0x00};

// Looks for the stop command in the bytes the host sent while streaming and
// removes what it has looked at: everything else is ignored. A lone "Y" at
// the end stays, as the start of a stop command still arriving.
bool takeStopCommand(Bytes& in, Bytes& ignored)
{
    const auto found = std::search(in.begin(), in.end(), std::begin(StopCommand), std::end(StopCommand));
    if (found != in.end()) {
        ignored.assign(in.begin(), found);
        in.erase(in.begin(), found + 2);
        return true;
    }
    const bool partial = !in.empty() && in.back() == StopCommand[0];
    const auto keep = in.end() - (partial ? 1 : 0);
    ignored.assign(in.begin(), keep);
    in.erase(in.begin(), keep);
    return false;
}

}  // namespace

void Core::startStream(Channel& ch, const DynamicStart& start, Clock::time_point now)
{
    ControllerModel& model = controllers[ch.controller]->model;
    ch.stream = std::make_unique<DynamicStream>(start, model.busSpeed(), now);
    DynamicStreamStatus& status = model.dynamic;
    status.streaming = true;
    ++status.streamsStarted;
    status.moduleCount = start.moduleCount;
    status.interval = dynamicInterval(start, model.busSpeed());
    status.packetsSent = 0;
    status.emptyPacketsSent = 0;
    status.samplesSent = 0;
    status.lastEndStatus = 0;
}

bool Core::serveStream(Channel& ch, Clock::time_point now)
{
    ControllerModel& model = controllers[ch.controller]->model;
    DynamicStream& stream = *ch.stream;
    if (!stream.ended()) {
        Bytes ignored;
        const bool stop = takeStopCommand(ch.in, ignored);
        {
            std::lock_guard lock(mutex);
            if (!ignored.empty()) {
                model.record(TraceEntry::Direction::Received, ignored, "ignored while streaming");
            }
            if (stop) {
                model.record(TraceEntry::Direction::Received, Bytes(std::begin(StopCommand), std::end(StopCommand)),
                             "stop dynamic");
                stream.stop(model, now);
            } else {
                stream.advance(model, now);
            }
        }
        traceChanged.notify_all();
    }
    // Refilled for as long as the connection takes everything: once the
    // stream has ended no timer brings the loop back, so packets still
    // waiting must go now or wait in the output buffer, whose room to write
    // wakes the loop.
    do {
        while (stream.hasPackets() && ch.out.size() < ConnectionWatermark) {
            const Bytes packet = stream.takePacket();
            ch.out.insert(ch.out.end(), packet.begin(), packet.end());
        }
        flushChannel(ch);  // may close the connection, and with it the stream
    } while (!ch.closed && ch.out.empty() && stream.hasPackets());
    if (ch.closed) {
        return false;
    }
    const bool finished = stream.ended() && !stream.hasPackets();
    if (finished) {
        ch.stream.reset();
        return true;
    }
    return false;
}

void Core::abandonStream(Channel& ch)
{
    if (!ch.stream) {
        return;
    }
    const bool running = !ch.stream->ended();
    ch.stream.reset();
    if (!running) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        ControllerModel& model = controllers[ch.controller]->model;
        model.dynamic.streaming = false;
        model.record(TraceEntry::Direction::Sent, {}, "dynamic stream ended: the host closed the connection");
    }
    traceChanged.notify_all();
}

}  // namespace kyraxsim::detail
