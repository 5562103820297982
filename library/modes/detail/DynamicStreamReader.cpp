#include "detail/DynamicStreamReader.h"

#include "KyraxDynamic.h"
#include "NetworkConfiguration.h"
#include "detail/DynamicPacketQueue.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>

namespace KyraxLibrary::detail {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int TimeoutStatus = 255;
// A wait for the controller returns at least this often, so that a stop
// request or an abort is seen promptly while the controller has nothing to
// send (a long sample interval).
constexpr auto FlagCheckInterval = 10ms;
constexpr auto FinishSettle = 1ms;

void endStream(NetworkConfiguration* config, DynamicPacketQueue& queue, int status)
{
    config->DynamicError = status;
    queue.Signal(config->DynamicRunning, false);
}

// Reads packets until the stream ends; returns whether DynamicAbort ended it.
bool readPackets(NetworkConfiguration* config, DynamicStreamSource& source, DynamicPacketQueue& queue,
                 const StreamStopLimits& limits)
{
    std::optional<Clock::time_point> stopSent;
    Clock::time_point lastArrival{};
    while (config->DynamicRunning) {
        if (config->DynamicAbort)
            return true;
        if (!stopSent && config->DynamicStopRequest) {
            source.SendStop(StreamStopMoment::WhileStreaming);
            stopSent = lastArrival = Clock::now();
        }
        auto wakeUp = Clock::now() + FlagCheckInterval;
        if (stopSent) {
            const auto giveUp = std::min(lastArrival + limits.silence, *stopSent + limits.streaming);
            if (Clock::now() >= giveUp) {
                endStream(config, queue, TimeoutStatus);
                break;
            }
            wakeUp = std::min(wakeUp, giveUp);
        }
        StreamFetch fetch = source.NextPacket(wakeUp);
        switch (fetch.kind) {
        case StreamFetch::Kind::Silent:
            continue;
        case StreamFetch::Kind::ConnectionLost:
            endStream(config, queue, TimeoutStatus);
            return false;
        case StreamFetch::Kind::Pending:
            lastArrival = Clock::now();
            continue;
        case StreamFetch::Kind::Packet:
            lastArrival = Clock::now();
            queue.Push(std::move(fetch.packet));
            if (fetch.status != 0)
                endStream(config, queue, fetch.status);
            continue;
        case StreamFetch::Kind::Ended:
            endStream(config, queue, fetch.status);
            return false;
        }
    }
    return false;
}

} // namespace

void ReadDynamicStream(NetworkConfiguration* config, DynamicStreamSource& source, DynamicPacketQueue& queue,
                       const sDynamicMode& mode, const StreamStopLimits& limits)
{
    {
        std::lock_guard exchange(config->ExchangeLock);
        source.SendStart(mode);
        const bool aborted = readPackets(config, source, queue, limits);

        queue.Signal(config->DynamicRunning, false);
        source.SendStop(StreamStopMoment::AfterStream);
        // The modules are told to leave dynamic mode; a network going away
        // does not wait for that.
        if (!aborted && config->Dynamic)
            config->Dynamic->StopCommands();
        std::this_thread::sleep_for(FinishSettle);
        source.DropLeftovers();
    }
    queue.Signal(config->DynamicFinished, true);
}

} // namespace KyraxLibrary::detail
