// A subscriber written with the same client library the tool uses: it
// collects every message on its topic filter, keeps reconnecting when the
// broker goes away, and lets the test wait (bounded) for what it expects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace KyraxPublishTest {

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
    std::chrono::system_clock::time_point arrived;
};

struct SubscriberSetup {
    std::string filter = "kyrax/#";
    // A session the broker keeps while the subscriber is away (with a fixed
    // client identifier), so that a broker restart loses nothing for it.
    bool persistentSession = false;
    std::string clientId;
};

class MqttSubscriber {
public:
    // Connects to 127.0.0.1:port and waits (bounded) until subscribed.
    MqttSubscriber(int port, SubscriberSetup setup = {});
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Waits until `ready` holds for the messages so far, or `limit` passed.
    bool waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& ready,
                 std::chrono::milliseconds limit);
    std::vector<ReceivedMessage> messages() const;

    void onConnect(int code);
    void onSubscribe();
    void onMessage(const mosquitto_message& message);

private:
    SubscriberSetup setup;
    mosquitto* client = nullptr;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<ReceivedMessage> received;
    bool subscribed = false;
};

} // namespace KyraxPublishTest
