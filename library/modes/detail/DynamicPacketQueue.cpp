#include "detail/DynamicPacketQueue.h"

#include <chrono>

namespace KyraxLibrary::detail {

namespace {

// Every change is signalled under the lock; a waiter still looks again after
// this long, so a missed signal costs a pause, not a hang.
constexpr std::chrono::milliseconds Recheck{10};

} // namespace

void DynamicPacketQueue::Push(Packet packet)
{
    {
        std::lock_guard guard(lock);
        packets.push_back(std::move(packet));
    }
    changed.notify_all();
}

bool DynamicPacketQueue::Pop(Packet& packet, const std::atomic<bool>& finished)
{
    std::unique_lock guard(lock);
    // The queue is looked at before the flag: the reader sets it after
    // queueing its last packet.
    while (packets.empty() && !finished)
        changed.wait_for(guard, Recheck);
    if (packets.empty())
        return false;
    packet = std::move(packets.front());
    packets.pop_front();
    return true;
}

void DynamicPacketQueue::Signal(std::atomic<bool>& flag, bool value)
{
    {
        std::lock_guard guard(lock);
        flag = value;
    }
    changed.notify_all();
}

void DynamicPacketQueue::Wake()
{
    {
        std::lock_guard guard(lock);
    }
    changed.notify_all();
}

} // namespace KyraxLibrary::detail
