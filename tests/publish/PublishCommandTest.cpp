// kyrax publish end to end: the program against a real mosquitto on
// 127.0.0.1, readings from the simulator's Ethernet controller served by the
// test process, and a subscriber written with the same client library
// checking what arrives.
#include "KyraxProcess.h"
#include "MosquittoBroker.h"
#include "MqttSubscriber.h"
#include "ServedSerialBench.h"

#include <kyraxsim/Simulator.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <signal.h>
#include <unistd.h>

using namespace KyraxCliTest;
using namespace KyraxPublishTest;
using namespace std::chrono_literals;

namespace {

// Passed as --station and expected as the second level of every topic.
constexpr const char* Station = "teststation";

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Keeps the messages on exactly this topic, in the order they arrived.
std::vector<ReceivedMessage> onTopic(const std::vector<ReceivedMessage>& messages, const std::string& topic)
{
    std::vector<ReceivedMessage> found;
    for (const ReceivedMessage& message : messages)
        if (message.topic == topic)
            found.push_back(message);
    return found;
}

// Every reading that arrived, each message's readings (one, or a batch) in
// order, by the module its topic names. A reading whose topic, module or
// fields do not match fails the test.
std::map<std::string, std::vector<nlohmann::json>> readingsByModule(const std::vector<ReceivedMessage>& messages)
{
    // Group 1 captures the module identity from the topic. The time must have six fractional
    // digits and end in Z.
    static const std::regex topic(std::string("kyrax/") + Station + "/eth2/(K3[A-Z0-9]+)/reading");
    static const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
    std::map<std::string, std::vector<nlohmann::json>> readings;
    for (const ReceivedMessage& message : messages) {
        std::smatch match;
        // Status and dropped-count messages are skipped without any check.
        if (!endsWith(message.topic, "/reading"))
            continue;
        EXPECT_TRUE(std::regex_match(message.topic, match, topic)) << message.topic;
        // The mismatch has already been reported above, so the message is only skipped here.
        if (match.empty())
            continue;
        nlohmann::json payload = nlohmann::json::parse(message.payload);
        if (!payload.is_array())
            payload = nlohmann::json::array({payload});
        for (const nlohmann::json& reading : payload) {
            EXPECT_EQ(reading["module"], match[1].str()) << reading;
            EXPECT_TRUE(std::regex_match(reading["time"].get<std::string>(), time)) << reading;
            EXPECT_EQ(reading["condition"], "ok") << reading;
            EXPECT_TRUE(reading["error"].is_null()) << reading;
            EXPECT_TRUE(reading["counts"].is_number_integer()) << reading;
            EXPECT_TRUE(reading["reading"].is_number()) << reading;
            EXPECT_TRUE(reading.contains("unit")) << reading;
            // Grouped under the topic's module, in arrival order.
            readings[match[1].str()].push_back(reading);
        }
    }
    return readings;
}

// The sample numbers of one module, a repeat of one already seen (sent
// again after a broken link) left out; they must come in increasing order.
std::vector<int> distinctSamples(const std::vector<nlohmann::json>& readings)
{
    std::set<int> seen;
    std::vector<int> samples;
    for (const nlohmann::json& reading : readings) {
        const int sample = reading["sample"];
        // A sample seen before is skipped. Every new one must be larger than the last new one.
        if (!seen.insert(sample).second)
            continue;
        // The message is only built when the check fails, which needs a non-empty samples, so
        // back() is valid there.
        EXPECT_TRUE(samples.empty() || sample > samples.back()) << "sample " << sample << " after " << samples.back();
        samples.push_back(sample);
    }
    return samples;
}

std::size_t readingMessages(const std::vector<ReceivedMessage>& messages)
{
    // Counts messages, not readings: a batch counts once.
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [](const ReceivedMessage& m) {
        return endsWith(m.topic, "/reading");
    }));
}

// The simulator's "ETH2" controller with its seven modules, served on a
// loopback address of its own and named in a settings file, and a broker.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = missingBrokerTools();
        // Skips rather than fails on machines without the broker tools.
        if (!missing.empty())
            GTEST_SKIP() << missing;
        kyraxsim::ControllerSpec eth2 = kyraxsim::defaultBench().controllers.front();
        ASSERT_EQ(eth2.typeCode, "ETH2");
        // An address of this process's own (the parts of the program run side
        // by side, their process numbers often one apart): the library always
        // connects to port 10001.
        const unsigned id = unsigned(getpid());
        // Bits 16–18 of the process number set the second octet (92 to 99), and bits 8–15 and 0–7
        // set the last two. Process 70000 = 0x11170 gives 127.93.17.112.
        eth2.address = "127." + std::to_string(92 + ((id >> 16) & 0x7)) + "." + std::to_string((id >> 8) & 0xFF) +
                       "." + std::to_string(id & 0xFF);
        eth2.sequenceReadings = true;
        for (const auto& module : eth2.modules)
            moduleIds.push_back(module.identity);
        // A bench holding only this controller.
        simulator = std::make_unique<kyraxsim::Simulator>(kyraxsim::Bench{{eth2}});
        simulator->start();
        // The simulator's settings XML is written to a temporary file whose path goes into
        // --settings.
        settings = std::make_unique<TemporaryFile>("kyrax-publish", simulator->settingsXml());
    }

    void startBroker(BrokerSetup setup = {})
    {
        // Replaces any earlier broker, whose destructor stops it and deletes its directory.
        broker = std::make_unique<MosquittoBroker>(setup);
    }

    std::vector<std::string> args(std::vector<std::string> extra) const
    {
        // Options shared by every run. Each test's extra options follow them.
        std::vector<std::string> all = {"--settings", settings->path(), "publish",  "--broker",
                                        broker->address(), "--station", Station};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    std::unique_ptr<kyraxsim::Simulator> simulator;
    std::unique_ptr<TemporaryFile> settings;
    std::unique_ptr<MosquittoBroker> broker;
    std::vector<std::string> moduleIds;
};

} // namespace

TEST_F(PublishTest, ReadingsArriveInOrderWithTheModulesStatusRetained)
{
    startBroker();
    // Single readings and readbursts: one message per module and sample.
    for (const std::vector<std::string>& way : {std::vector<std::string>{}, std::vector<std::string>{"--readburst"}}) {
        SCOPED_TRACE(way.empty() ? "single readings" : "readbursts");
        MqttSubscriber subscriber(broker->port());
        std::vector<std::string> options = {"--count", "5", "--rate", "20"};
        options.insert(options.end(), way.begin(), way.end());
        const Finished run = runKyrax(args(options), {}, 60s);
        ASSERT_FALSE(run.timedOut);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(
            subscriber.waitFor([&](const auto& m) { return readingMessages(m) >= 5 * moduleIds.size(); }, 10s));

        const auto messages = subscriber.messages();
        const auto readings = readingsByModule(messages);
        // Every module of the bench appears, and no other.
        ASSERT_EQ(readings.size(), moduleIds.size());
        for (const std::string& id : moduleIds) {
            SCOPED_TRACE(id);
            ASSERT_EQ(readings.count(id), 1u);
            std::vector<int> samples;
            for (const auto& reading : readings.at(id))
                samples.push_back(reading["sample"]);
            // Exactly samples 0 to 4 in order: none lost, repeated or reordered.
            EXPECT_EQ(samples, (std::vector<int>{0, 1, 2, 3, 4}));
        }
        // What this run said (the retained messages of the run before come
        // first, marked retained).
        std::vector<ReceivedMessage> status;
        for (const ReceivedMessage& message : onTopic(messages, std::string("kyrax/") + Station + "/status"))
            if (!message.retained)
                status.push_back(message);
        ASSERT_GE(status.size(), 2u);
        // online comes first and offline last.
        EXPECT_EQ(status.front().payload, "online");
        EXPECT_EQ(status.back().payload, "offline") << "said before the clean disconnect";
    }

    // One who subscribes later finds each module's status and the station's.
    MqttSubscriber late(broker->port());
    // One retained status per module plus the station's.
    ASSERT_TRUE(late.waitFor([&](const auto& m) { return m.size() >= moduleIds.size() + 1; }, 10s));
    for (const ReceivedMessage& message : late.messages()) {
        SCOPED_TRACE(message.topic);
        EXPECT_TRUE(message.retained);
        if (message.topic == std::string("kyrax/") + Station + "/status") {
            // The last word the station left is offline.
            EXPECT_EQ(message.payload, "offline");
            continue;
        }
        const nlohmann::json description = nlohmann::json::parse(message.payload);
        // The topic must name the same identity as the payload.
        EXPECT_EQ(message.topic, std::string("kyrax/") + Station + "/eth2/" +
                                     description["identity"].get<std::string>() + "/status");
        EXPECT_EQ(description["network"], 0);
        EXPECT_FALSE(description["kind"].get<std::string>().empty());
        EXPECT_TRUE(description["units"].is_string());
        EXPECT_TRUE(description["capabilities"].is_array());
        // The identity must be one of the bench's modules.
        EXPECT_NE(std::find(moduleIds.begin(), moduleIds.end(), description["identity"]), moduleIds.end());
    }
}

TEST_F(PublishTest, DynamicCollectionBatchesCarryEverySample)
{
    startBroker();
    SubscriberSetup readingsOnly;
    // Only reading topics, so status and dropped-count messages never reach this subscriber.
    readingsOnly.filter = std::string("kyrax/") + Station + "/+/+/reading";
    MqttSubscriber subscriber(broker->port(), readingsOnly);
    // The slowest traditional rate: enough samples to travel in batches,
    // few enough for a build with sanitizers to keep up.
    const Finished run = runKyrax(args({"--dynamic", "1K", "--duration", "1"}), {}, 60s);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The tool has ended once everything was acknowledged; the broker hands
    // it on within moments.
    const auto arrived = [&](const std::vector<ReceivedMessage>& messages) {
        const auto readings = readingsByModule(messages);
        if (readings.size() != moduleIds.size())
            return false;
        const std::size_t first = readings.begin()->second.size();
        return first > 100 && std::all_of(readings.begin(), readings.end(),
                                          [&](const auto& entry) { return entry.second.size() == first; });
    };
    EXPECT_TRUE(subscriber.waitFor(arrived, 10s));
    const auto readings = readingsByModule(subscriber.messages());
    ASSERT_EQ(readings.size(), moduleIds.size());
    // Fewer messages than readings shows that readings were batched.
    EXPECT_LT(readingMessages(subscriber.messages()), readings.begin()->second.size() * moduleIds.size())
        << "samples travel in batches, not one message each";
    for (const auto& [id, moduleReadings] : readings) {
        SCOPED_TRACE(id);
        for (std::size_t k = 0; k < moduleReadings.size(); ++k) {
            const nlohmann::json& reading = moduleReadings[k];
            // Each module's readings must be numbered 0, 1, 2… by position, with nothing lost or
            // repeated.
            ASSERT_EQ(reading["sample"], static_cast<int>(k)) << reading;
            // The simulator numbers its readings: collection index m reports
            // (k + 1000 m) mod 0x200000 at sample k.
            const int m = reading["address"].get<int>() - 1;
            ASSERT_EQ(reading["counts"], (static_cast<int>(k) + 1000 * m) % 0x200000) << reading;
        }
    }
}

TEST_F(PublishTest, AnUncleanEndLeavesTheLastWillACleanOneSaysOffline)
{
    struct Case {
        int signal;
        int exitCode; // -1: killed
    };
    startBroker();
    // SIGKILL first, then SIGINT. 130 is the shell's 128 + 2 for SIGINT.
    for (const Case c : {Case{SIGKILL, -1}, Case{SIGINT, 130}}) {
        SCOPED_TRACE(c.signal);
        MqttSubscriber subscriber(broker->port());
        KyraxProcess process(args({"--rate", "20"}));
        // At least 14 reading messages show that publishing is under way before the signal.
        ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return readingMessages(m) >= 14; }, 60s));
        process.sendSignal(c.signal);
        const Finished run = process.finish(30s);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string status = std::string("kyrax/") + Station + "/status";
        // After SIGKILL the tool can send nothing itself, so the offline can only come from the
        // broker.
        EXPECT_TRUE(subscriber.waitFor(
            [&](const auto& m) {
                const auto said = onTopic(m, status);
                return !said.empty() && said.back().payload == "offline";
            },
            15s));
        if (c.signal != SIGINT)
            continue;
        // Stopped by Ctrl-C: every reading taken was published, each module
        // up to the same last sample.
        const auto readings = readingsByModule(subscriber.messages());
        ASSERT_EQ(readings.size(), moduleIds.size());
        std::set<std::size_t> lengths;
        for (const auto& [id, moduleReadings] : readings)
            lengths.insert(distinctSamples(moduleReadings).size());
        // All modules must have the same number of distinct samples.
        EXPECT_EQ(lengths.size(), 1u) << "modules with different numbers of samples";
    }
}

TEST_F(PublishTest, PublishOutageBrokerRestartLosesNothingWithinTheQueue)
{
    struct Case {
        const char* name;
        const char* queue;
        bool drops;
    };
    // The same run with a queue that outlasts the outage and one that cannot.
    const Case cases[] = {{"queue large enough", "100000", false}, {"queue too small", "10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh broker for each case, so no session or retained message carries over.
        startBroker();
        SubscriberSetup setup;
        setup.persistentSession = true;
        // A client identifier unique to this process, kept by the broker across its restart.
        setup.clientId = "kyrax-test-" + std::to_string(getpid());
        auto subscriber = std::make_unique<MqttSubscriber>(broker->port(), setup);
        KyraxProcess process(args({"--rate", "20", "--queue", c.queue}));
        ASSERT_TRUE(subscriber->waitFor([](const auto& m) { return readingMessages(m) >= 14; }, 60s));
        broker->stop();
        // Readings go on meanwhile: 7 modules at 20 per second fill a
        // queue of 10 many times over.
        ASSERT_TRUE(process.waitFor([](const std::string&, const std::string& err) {
            return contains(err, "readings wait in the queue");
        }, 10s));
        // A predicate that never holds, so this only lets 1.5 seconds of readings pile up while
        // the broker is down.
        ASSERT_FALSE(process.waitFor([](const std::string&, const std::string&) { return false; }, 1500ms));
        // Back on the same port, with the persistent sessions restored.
        broker->start();
        ASSERT_TRUE(process.waitFor([](const std::string&, const std::string& err) {
            return contains(err, "connected again");
        }, 30s));
        const std::size_t before = readingMessages(subscriber->messages());
        // At least 14 more reading messages after the reconnect.
        ASSERT_TRUE(subscriber->waitFor([&](const auto& m) { return readingMessages(m) >= before + 14; }, 30s));
        process.interrupt();
        const Finished run = process.finish(30s);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 130) << run.err;
        // Everything queued was acknowledged before the tool exited.
        EXPECT_FALSE(contains(run.err, "not acknowledged")) << run.err;
        // The subscriber's default filter includes the station status, so the last message is the
        // offline said on exit.
        ASSERT_TRUE(subscriber->waitFor(
            [](const auto& m) { return !m.empty() && m.back().payload == "offline"; }, 15s));

        const auto messages = subscriber->messages();
        std::size_t missing = 0;
        for (const auto& [id, moduleReadings] : readingsByModule(messages)) {
            const std::vector<int> samples = distinctSamples(moduleReadings);
            ASSERT_FALSE(samples.empty());
            EXPECT_EQ(samples.front(), 0) << id;
            // Gaps below the highest sample. With samples 0 to 99 and 60 of them distinct, 40 are
            // missing.
            missing += static_cast<std::size_t>(samples.back() + 1) - samples.size();
        }
        std::size_t reported = 0;
        for (const ReceivedMessage& message : onTopic(messages, std::string("kyrax/") + Station + "/dropped"))
            reported += nlohmann::json::parse(message.payload)["dropped"].get<std::size_t>();
        if (c.drops) {
            EXPECT_GT(missing, 0u);
            EXPECT_TRUE(contains(run.err, "messages were dropped")) << run.err;
        } else {
            EXPECT_EQ(missing, 0u) << run.err;
        }
        // This holds in both cases, so with the large queue the published count must be zero.
        EXPECT_EQ(reported, missing) << "the dropped count published once the link was back";
        // The subscriber goes first, while its broker still runs.
        subscriber.reset();
        broker.reset();
    }
}

TEST_F(PublishTest, PublishSecurityPasswordsAndTls)
{
    BrokerSetup tls;
    tls.tls = true;
    tls.username = "gauge";
    tls.password = "right horse battery";
    startBroker(tls);
    // The password files live in the broker's scratch directory, with a trailing newline.
    const std::string right = broker->writeFile("right.pw", "right horse battery\n");
    const std::string wrong = broker->writeFile("wrong.pw", "wrong\n");
    const std::string ca = broker->path("ca.pem");
    const std::string otherCa = broker->path("other-ca.pem");

    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        const char* says; // on standard error; nullptr: nothing in particular
    };
    // A wrong or missing user and an untrusted CA give exit code 1. A password without TLS gives 2
    // and a message about --insecure.
    const Case cases[] = {
        {"right password over TLS", {"--username", "gauge", "--password-file", right, "--cafile", ca}, 0, nullptr},
        {"wrong password", {"--username", "gauge", "--password-file", wrong, "--cafile", ca}, 1,
         "wrong user name or password"},
        {"no user", {"--cafile", ca}, 1, "wrong user name or password"},
        {"a CA that signed nothing here", {"--username", "gauge", "--password-file", right, "--cafile", otherCa}, 1,
         "TLS failure"},
        {"password without TLS", {"--username", "gauge", "--password-file", right}, 2, "--insecure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        // --count 1 lets each run end after a single reading.
        options.insert(options.end(), {"--count", "1"});
        const Finished run = runKyrax(args(options), {}, 60s);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.says != nullptr) {
            EXPECT_TRUE(contains(run.err, c.says)) << run.err;
            if (c.exitCode == 1) {
                // A failure at the broker must name the broker's address.
                EXPECT_TRUE(contains(run.err, broker->address())) << run.err;
            }
        }
    }

    // --insecure sends the password in clear to a broker without TLS.
    BrokerSetup plain;
    plain.username = "gauge";
    plain.password = "right horse battery";
    // Replaces the TLS broker with one that demands the same password over plain TCP.
    startBroker(plain);
    // The new broker has a new scratch directory, so the password file is written again.
    const std::string plainRight = broker->writeFile("right.pw", "right horse battery\n");
    const Finished run = runKyrax(
        args({"--username", "gauge", "--password-file", plainRight, "--insecure", "--count", "1"}), {}, 60s);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    // No broker at all: said at once, before any network is connected.
    broker->stop();
    // The port is now closed, so the connection is refused.
    const Finished refused = runKyrax(args({"--count", "1"}), {}, 60s);
    ASSERT_FALSE(refused.timedOut);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "broker " + broker->address() + ": Connection refused")) << refused.err;
    // No module is mentioned, so the failure came before any module was read.
    EXPECT_FALSE(contains(refused.err, "module")) << refused.err;
}
