// The packets a collection's stream reader hands to its decoder, and the
// signal through which the reader tells the decoder that the stream has
// ended: the decoder sleeps only while there is nothing to decode.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace KyraxLibrary::detail {

class DynamicPacketQueue {
public:
    using Packet = std::vector<unsigned char>;

    void Push(Packet packet);
    // Takes the oldest packet, waiting while there is none and `finished`
    // is not set; false once `finished` is set and nothing is left.
    bool Pop(Packet& packet, const std::atomic<bool>& finished);
    // Changes a flag that Pop waits on under the queue's lock, so that the
    // wait cannot miss the change, and wakes the waiter.
    void Signal(std::atomic<bool>& flag, bool value);
    // Wakes a waiting Pop to look at its flags again.
    void Wake();

private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Packet> packets;
};

} // namespace KyraxLibrary::detail
