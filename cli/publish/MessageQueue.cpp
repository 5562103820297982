/*
 * Keeps a bounded deque of outgoing messages behind one mutex: push adds at the back, putBack
 * returns unacknowledged ones to the front, and take removes from the front, each holding the lock
 * for its whole work. Both adding paths end in dropOverflow, which discards from the front and
 * counts each message it discards.
 */
#include "MessageQueue.h"

#include <algorithm>
#include <stdexcept>

namespace kyrax {

MessageQueue::MessageQueue(std::size_t capacity) : limit(capacity)
{
    if (capacity == 0)
        throw std::invalid_argument("a message queue holds at least one message");
}

void MessageQueue::dropOverflow()
{
    // Called with the lock already held; it drops from the front, so after putBack the put-back
    // messages are the first to go.
    while (waiting.size() > limit) {
        waiting.pop_front();
        ++droppedCount;
    }
}

void MessageQueue::push(OutgoingMessage message)
{
    const std::lock_guard<std::mutex> guard(lock);
    waiting.push_back(std::move(message));
    dropOverflow();
}

void MessageQueue::putBack(std::vector<OutgoingMessage> messages)
{
    const std::lock_guard<std::mutex> guard(lock);
    // Walking the vector backwards while pushing to the front keeps its order: putting back {a, b}
    // ahead of a queued c gives a, b, c.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        waiting.push_front(std::move(*it));
    dropOverflow();
}

std::vector<OutgoingMessage> MessageQueue::take(std::size_t most)
{
    const std::lock_guard<std::mutex> guard(lock);
    const std::size_t count = std::min(most, waiting.size());
    std::vector<OutgoingMessage> taken;
    taken.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        taken.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    return taken;
}

std::size_t MessageQueue::size() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return waiting.size();
}

std::uint64_t MessageQueue::dropped() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return droppedCount;
}

} // namespace kyrax
