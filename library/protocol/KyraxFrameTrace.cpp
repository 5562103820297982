#include "KyraxFrameTrace.h"

#include "NetworkConfiguration.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <shared_mutex>
#include <utility>

namespace KyraxLibrary {

namespace {

// Calls hold the lock shared for as long as the observer runs, so replacing
// the observer waits for them; `installed` keeps the untraced path lock-free.
std::shared_mutex observerLock;
KyraxFrameObserver observer;
std::atomic<bool> installed{false};

void deliver(KyraxFrame&& frame)
{
    std::shared_lock lock(observerLock);
    if (observer)
        observer(frame);
}

} // namespace

void setFrameObserver(KyraxFrameObserver newObserver)
{
    std::unique_lock lock(observerLock);
    installed.store(static_cast<bool>(newObserver));
    observer = std::move(newObserver);
}

void TraceRequest(const NetworkConfiguration* config, const ModuleCommand& command)
{
    if (!installed.load(std::memory_order_relaxed))
        return;
    KyraxFrame frame;
    frame.NetworkIndex = config->NetworkIndex;
    frame.Direction = eFrameDirection::Request;
    frame.CommandType = command.CommandType;
    if (command.Payload && command.PayloadLength > 0)
        frame.Bytes.assign(command.Payload, command.Payload + command.PayloadLength);
    deliver(std::move(frame));
}

void TraceReply(const NetworkConfiguration* config, const ModuleCommandReply& reply)
{
    if (!installed.load(std::memory_order_relaxed))
        return;
    KyraxFrame frame;
    frame.NetworkIndex = config->NetworkIndex;
    frame.Direction = eFrameDirection::Reply;
    frame.Status = reply.Status;
    // Length is what the transport vouches for; Data may be larger.
    const std::size_t length = std::min<std::size_t>(reply.Length, reply.Data.size());
    frame.Bytes.assign(reply.Data.begin(), reply.Data.begin() + static_cast<std::ptrdiff_t>(length));
    deliver(std::move(frame));
}

} // namespace KyraxLibrary
