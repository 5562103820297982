// The tool's link to an MQTT broker: messages go out with QoS 1 and stay the
// tool's until the broker has acknowledged them. When the link breaks, the
// unacknowledged ones go back to the front of the queue, the link is made
// again with a growing delay between tries, and the queue keeps the readings
// taken meanwhile (dropping the oldest when full; the count is published once
// the link is back). Retained messages (the station's and the modules'
// status) are published again on every new link, since a restarted broker
// may have lost them.
//
// One thread of its own owns the client library's connection and does all
// of its work; the other threads only queue messages and wake it.
#pragma once

#include "MessageQueue.h"
#include "PublishOptions.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

namespace kyrax {

struct BrokerLinkSettings {
    BrokerAddress address;
    BrokerSecurity security;
    std::string password; // read from security.passwordFile
    std::string clientId;
    // The station's status topic: "online" on every link, "offline" as the
    // last will and before a clean disconnect.
    std::string statusTopic;
    std::string droppedTopic;
    int keepAliveSeconds = 30;
    // How long making a link (connection, TLS, the broker's answer) may take.
    std::chrono::milliseconds contactLimit{10000};
    // The delay before the first new try after a link broke; it doubles up to
    // the longest.
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds longestRetry{30000};
    // Messages sent and not yet acknowledged at most.
    std::size_t window = 1000;
};

class BrokerLink {
public:
    BrokerLink(BrokerLinkSettings settings, MessageQueue& queue);
    // Closes without waiting for what is still queued.
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    // Makes the first link and starts the thread. Throws CommandFailure
    // naming the broker and what went wrong (refused, not authorised, TLS)
    // when the broker cannot be reached or refuses the tool: a mistake in the
    // options shows at once instead of as endless tries.
    void open();

    // Published now and again on every new link.
    void keepRetained(OutgoingMessage message);
    // Queued, and published as soon as the link allows.
    void send(OutgoingMessage message);

    struct Outcome {
        std::size_t unsent = 0;    // still queued or unacknowledged at the end
        std::uint64_t dropped = 0; // pushed out of the full queue
    };
    // Publishes what waits until the broker has acknowledged it all or
    // `flushLimit` has passed, then says "offline" and disconnects cleanly
    // (so the broker does not send the last will). Joins the thread.
    Outcome close(std::chrono::milliseconds flushLimit);

    // What happened to the link since the last call (broken, made again), for
    // the user.
    std::vector<std::string> takeNotices();
    std::uint64_t acknowledged() const { return acknowledgedCount.load(); }
    std::string name() const { return brokerName(settings.address); }

    // For the client library's callbacks.
    void onConnect(int code);
    void onPublish(int mid);
    void onLog(int level, const char* text);

private:
    enum class Kind { Queued, Retained, DroppedReport, Farewell };
    struct InFlight {
        int mid = 0;
        Kind kind = Kind::Queued;
        OutgoingMessage message;
        std::uint64_t droppedCount = 0;
    };

    void run();
    bool makeLink(std::string& failure);
    void makeClient();
    void dropClient();
    // Waits for the socket, the wake-up or `limit`, and lets the client
    // library read, write and keep the link alive; false once the link broke
    // (the reason in lastFailure).
    bool service(std::chrono::milliseconds limit);
    // Hands the message to the client library; it is moved into the
    // unacknowledged ones only when that succeeds.
    bool publish(Kind kind, OutgoingMessage& message, std::uint64_t droppedCount = 0);
    bool publishWaiting();
    void linkLost();
    void sayGoodbye();
    bool closingDue() const;
    void waitBeforeRetry(std::chrono::milliseconds delay);
    void notice(const std::string& text);
    void wake();
    std::string failureText(int rc) const;
    void finishFirstContact(const std::string& failure);

    BrokerLinkSettings settings;
    MessageQueue& queue;
    int wakeFd = -1;
    std::thread worker;

    // The link thread's own.
    mosquitto* client = nullptr;
    bool linked = false;
    bool everLinked = false;
    int connackCode = -1;
    std::deque<InFlight> inFlight;
    std::size_t retainedSent = 0;
    std::uint64_t droppedReported = 0;
    std::string lastLogError;
    std::string lastFailure;
    bool relinking = false; // the link broke and is being made again

    mutable std::mutex lock; // guards what follows
    std::condition_variable changed;
    std::vector<OutgoingMessage> retained;
    bool closing = false;
    std::chrono::steady_clock::time_point closeDeadline;
    bool firstContactDone = false;
    std::string firstContactFailure;
    std::vector<std::string> notices;

    std::atomic<std::uint64_t> acknowledgedCount{0};
};

} // namespace kyrax
