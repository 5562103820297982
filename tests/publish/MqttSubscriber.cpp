/*
 * Wraps a libmosquitto client for tests. mosquitto_loop_start runs the network on the library's
 * own thread. The callbacks reach this object through the userdata pointer given to mosquitto_new,
 * update received or subscribed under lock and notify changed. The constructor waits on changed
 * for the first subscription, and waitFor waits on it for messages. A failed connect or
 * subscription throws only after the client has been destroyed.
 */
#include "MqttSubscriber.h"

#include <mosquitto.h>

#include <stdexcept>

namespace KyraxPublishTest {

namespace {

MqttSubscriber* subscriberOf(void* object)
{
    // The userdata here is always the subscriber that created the client.
    return static_cast<MqttSubscriber*>(object);
}

} // namespace

MqttSubscriber::MqttSubscriber(int port, SubscriberSetup setupGiven) : setup(std::move(setupGiven))
{
    mosquitto_lib_init();
    // A persistent session uses the fixed client identifier with clean session off. Otherwise the
    // identifier is null and clean session on, and the library picks one.
    client = mosquitto_new(setup.persistentSession ? setup.clientId.c_str() : nullptr, !setup.persistentSession, this);
    if (client == nullptr)
        throw std::runtime_error("cannot make the test's MQTT client");
    mosquitto_connect_callback_set(client, [](mosquitto*, void* object, int code) {
        subscriberOf(object)->onConnect(code);
    });
    mosquitto_subscribe_callback_set(client, [](mosquitto*, void* object, int, int, const int*) {
        subscriberOf(object)->onSubscribe();
    });
    mosquitto_message_callback_set(client, [](mosquitto*, void* object, const mosquitto_message* message) {
        subscriberOf(object)->onMessage(*message);
    });
    // Reconnects every second, without growing the delay.
    mosquitto_reconnect_delay_set(client, 1, 1, false);
    // 30 is the keepalive in seconds.
    if (mosquitto_connect(client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(client) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(client);
        throw std::runtime_error("the test's subscriber cannot connect to port " + std::to_string(port));
    }
    std::unique_lock<std::mutex> guard(lock);
    // subscribed is set by onSubscribe on the loop thread. This waits at most 10 seconds for it.
    if (!changed.wait_for(guard, std::chrono::seconds(10), [&] { return subscribed; })) {
        // Released before joining the loop thread, so a callback waiting for the lock can finish.
        guard.unlock();
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
        mosquitto_destroy(client);
        throw std::runtime_error("the test's subscriber was not subscribed in time");
    }
}

MqttSubscriber::~MqttSubscriber()
{
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

void MqttSubscriber::onConnect(int code)
{
    // Again after every reconnect: a broker without the session needs it.
    if (code == 0)
        mosquitto_subscribe(client, nullptr, setup.filter.c_str(), 1);
}

void MqttSubscriber::onSubscribe()
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Any subscription acknowledgement sets this, and nothing clears it.
        subscribed = true;
    }
    changed.notify_all();
}

void MqttSubscriber::onMessage(const mosquitto_message& message)
{
    // The message is copied because the library owns it only while the callback runs.
    ReceivedMessage copy;
    copy.arrived = std::chrono::system_clock::now();
    copy.topic = message.topic != nullptr ? message.topic : "";
    // A null or empty payload stays an empty string.
    if (message.payload != nullptr && message.payloadlen > 0)
        copy.payload.assign(static_cast<const char*>(message.payload), static_cast<std::size_t>(message.payloadlen));
    copy.retained = message.retain;
    {
        const std::lock_guard<std::mutex> guard(lock);
        received.push_back(std::move(copy));
    }
    changed.notify_all();
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<ReceivedMessage>&)>& ready,
                             std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(lock);
    // ready is checked under the lock on entry and after each notification. The result is whether
    // it held at the end.
    return changed.wait_for(guard, limit, [&] { return ready(received); });
}

std::vector<ReceivedMessage> MqttSubscriber::messages() const
{
    const std::lock_guard<std::mutex> guard(lock);
    // Returns a copy taken under the lock, so the caller can read it while callbacks go on adding.
    return received;
}

} // namespace KyraxPublishTest
