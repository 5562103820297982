// The messages waiting for the broker. A broker that goes away must not make
// the tool grow without end, nor stop the readings: the queue holds at most
// its capacity, and a message that does not fit pushes out the oldest one,
// which is counted so the loss can be reported once the broker is back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kyrax {

struct OutgoingMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

class MessageQueue {
public:
    // capacity: at least 1.
    explicit MessageQueue(std::size_t capacity);
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Adds at the back, dropping the oldest when full.
    void push(OutgoingMessage message);
    // Puts messages that were sent but never acknowledged back at the front,
    // in their order, ahead of the newer ones. When they do not all fit, the
    // oldest of the whole queue go.
    void putBack(std::vector<OutgoingMessage> messages);
    // Up to `most` messages from the front, oldest first.
    std::vector<OutgoingMessage> take(std::size_t most);

    std::size_t size() const;
    std::size_t capacity() const { return limit; }
    // Messages dropped since the queue was made.
    std::uint64_t dropped() const;

private:
    void dropOverflow();

    const std::size_t limit;
    mutable std::mutex lock;
    std::deque<OutgoingMessage> waiting;
    std::uint64_t droppedCount = 0;
};

} // namespace kyrax
