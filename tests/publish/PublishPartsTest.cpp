// The parts of kyrax publish that need no broker: the bounded queue, the
// topics and payloads, and the checks of the broker options.
#include "publish/MessageQueue.h"
#include "publish/Payloads.h"
#include "publish/PublishOptions.h"
#include "Failure.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace kyrax;

namespace {

// Reduces messages to their payloads so a whole queue order can be checked against a vector of
// expected texts in one comparison.
std::vector<std::string> payloads(const std::vector<OutgoingMessage>& messages)
{
    std::vector<std::string> texts;
    for (const OutgoingMessage& message : messages)
        texts.push_back(message.payload);
    return texts;
}

// Every test message shares topic "t" and the same false flag, so the payload alone tells one
// queued entry from another.
OutgoingMessage message(const std::string& payload)
{
    return {"t", payload, false};
}

} // namespace

TEST(MessageQueue, KeepsTheNewestAndCountsWhatItDrops)
{
    // One row per queue scenario: expected is the full order the two take() calls must return, and
    // dropped is the count the queue must report afterwards.
    struct Case {
        const char* name;
        std::size_t capacity;
        std::vector<std::string> pushed;
        std::vector<std::string> putBack; // after the pushes
        std::vector<std::string> expected;
        std::uint64_t dropped;
    };
    // Worked row: at capacity 3, pushing 1 to 5 evicts 1 and 2, leaving 3, 4, 5 with 2 dropped.
    // Putting 1, 2 back in front of 3, 4 at capacity 3 loses only 1, the oldest, leaving 2, 3, 4
    // with 1 dropped.
    const Case cases[] = {
        {"room for all", 5, {"1", "2", "3"}, {}, {"1", "2", "3"}, 0},
        {"full: the oldest go", 3, {"1", "2", "3", "4", "5"}, {}, {"3", "4", "5"}, 2},
        {"put back ahead of newer", 5, {"3", "4"}, {"1", "2"}, {"1", "2", "3", "4"}, 0},
        {"put back beyond the room: oldest go", 3, {"3", "4"}, {"1", "2"}, {"2", "3", "4"}, 1},
        {"capacity one", 1, {"1", "2"}, {}, {"2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh queue per row keeps drop counts from one scenario out of the next.
        MessageQueue queue(c.capacity);
        for (const std::string& text : c.pushed)
            queue.push(message(text));
        std::vector<OutgoingMessage> back;
        for (const std::string& text : c.putBack)
            back.push_back(message(text));
        // Rows with nothing to put back still make this call with an empty vector, so that call
        // must leave both contents and drop count as they were.
        queue.putBack(std::move(back));
        // Size and drop count are read before taking, since take() empties the queue.
        EXPECT_EQ(queue.size(), c.expected.size());
        EXPECT_EQ(queue.dropped(), c.dropped);
        // Taken in two parts to show take() keeps the order across calls.
        std::vector<OutgoingMessage> taken = queue.take(1);
        for (OutgoingMessage& rest : queue.take(100))
            taken.push_back(std::move(rest));
        EXPECT_EQ(payloads(taken), c.expected);
        EXPECT_EQ(queue.size(), 0u);
    }
    // A queue of capacity zero is refused when it is built rather than made to drop every message.
    EXPECT_THROW(MessageQueue(0), std::invalid_argument);
}

TEST(PublishPayloads, TopicsAndTimes)
{
    const std::pair<std::string, std::string> levels[] = {
        {"line 3/a+b#c", "line_3_a_b_c"}, {"", "_"}, {"K3DP000101", "K3DP000101"}, {"tab\there", "tab_here"}};
    for (const auto& [text, expected] : levels)
        EXPECT_EQ(topicLevel(text), expected) << text;
    EXPECT_EQ(readingTopic("st/1", "eth2", "K3DP000101"), "kyrax/st_1/eth2/K3DP000101/reading");
    EXPECT_EQ(moduleStatusTopic("st", "0", "K3DP000101"), "kyrax/st/0/K3DP000101/status");
    EXPECT_EQ(stationStatusTopic("st"), "kyrax/st/status");
    EXPECT_EQ(droppedTopic("st"), "kyrax/st/dropped");

    using std::chrono::microseconds;
    // Microseconds since the epoch. The -1 row shows isoTime goes to the earlier instant, the last
    // microsecond of the previous second, rather than truncating toward zero.
    const std::pair<long long, const char*> times[] = {
        {0, "1970-01-01T00:00:00.000000Z"},
        {1797153423123456LL, "2026-12-13T09:17:03.123456Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
    };
    // The microseconds are cast to WallClock's own duration before a time point is made from them.
    for (const auto& [micros, expected] : times)
        EXPECT_EQ(isoTime(WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(microseconds(micros)))),
                  expected);
}

TEST(PublishPayloads, ReadingIsTheJsonRecordWithItsTime)
{
    ReadingRecord good;
    good.sample = 7;
    good.time = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(std::chrono::seconds(1)));
    good.network = 2;
    good.address = 3;
    good.module = "K3DP000103";
    // counts and reading are Field values. Here they hold an integer and a Decimal; the Decimal
    // {0.1234, 4} appears in the JSON as 0.1234.
    good.counts = std::int64_t{1234};
    good.reading = Decimal{0.1234, 4};
    good.unit = "mm";
    good.condition = "ok";

    ReadingRecord failed = good;
    // An empty Field is written as JSON null, as the batch checks below show.
    failed.counts = Field{};
    failed.reading = Field{};
    failed.condition = "Timeout";
    failed.error = std::string("Timeout (255, 0xFF)");

    // Comparing parsed JSON ignores key order and spacing. The rfind check below pins both the key
    // order and the compact form.
    const nlohmann::json one = nlohmann::json::parse(readingPayload(good));
    EXPECT_EQ(one, nlohmann::json::parse(R"({"sample": 7, "time": "1970-01-01T00:00:01.000000Z", "network": 2,
        "address": 3, "module": "K3DP000103", "counts": 1234, "reading": 0.1234, "unit": "mm", "condition": "ok",
        "error": null})"));
    // The fields in the order the columns give, as --format json writes them.
    EXPECT_EQ(readingPayload(good).rfind("{\"sample\":7,\"time\":", 0), 0u) << readingPayload(good);

    // The batch is a JSON array of the single-record payloads in the given order, so its first
    // element must equal the payload checked above.
    const nlohmann::json batch = nlohmann::json::parse(readingBatchPayload({good, failed}));
    ASSERT_TRUE(batch.is_array());
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0], one);
    EXPECT_TRUE(batch[1]["counts"].is_null());
    EXPECT_TRUE(batch[1]["reading"].is_null());
    EXPECT_EQ(batch[1]["error"], "Timeout (255, 0xFF)");
    // An empty batch must give exactly "[]", not null or an empty string.
    EXPECT_EQ(readingBatchPayload({}), "[]");

    // The second argument appears as "dropped" and the third as "total".
    const nlohmann::json dropped = nlohmann::json::parse(droppedPayload(good.time, 5, 12));
    EXPECT_EQ(dropped["dropped"], 5);
    EXPECT_EQ(dropped["total"], 12);
}

// Rows show the rules: the default port is 1883, or 8883 with TLS. An IPv6 host must be in
// brackets, so a bare "fe80::1" is refused. A port must lie in 1..65535 and be all digits, and an
// empty host or unclosed bracket is refused.
TEST(PublishOptions, BrokerAddresses)
{
    struct Case {
        const char* text;
        bool tls;
        const char* host; // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"broker", false, "broker", 1883},
        {"broker", true, "broker", 8883},
        {"10.1.2.3:1900", false, "10.1.2.3", 1900},
        {"[::1]", false, "::1", 1883},
        {"[fe80::1]:8884", true, "fe80::1", 8884},
        {"", false, nullptr, 0},
        {":1883", false, nullptr, 0},
        {"broker:0", false, nullptr, 0},
        {"broker:65536", false, nullptr, 0},
        {"broker:12x", false, nullptr, 0},
        {"fe80::1", false, nullptr, 0},
        {"[::1", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.host == nullptr) {
            EXPECT_THROW(parseBrokerAddress(c.text, c.tls), UsageError);
            continue;
        }
        const BrokerAddress address = parseBrokerAddress(c.text, c.tls);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
    }
    // brokerName puts an IPv6 host back into brackets before the port.
    EXPECT_EQ(brokerName({"::1", 1883}), "[::1]:1883");
}

// BrokerSecurity is filled positionally; the refusal texts match the fields as user, password, CA
// file, certificate, key, and the insecure flag.
TEST(PublishOptions, PasswordsTravelOnlyOverTlsUnlessInsecure)
{
    struct Case {
        const char* name;
        BrokerSecurity security;
        const char* refusal; // part of the error; nullptr: accepted
    };
    // A password counts as travelling over TLS only when a CA file is given. Without one it is
    // refused with a message naming --insecure, unless the insecure flag is set.
    const Case cases[] = {
        {"anonymous, plain", {}, nullptr},
        {"user without password", {"u", "", "", "", "", false}, nullptr},
        {"password over TLS", {"u", "pw", "ca.pem", "", "", false}, nullptr},
        {"password in clear", {"u", "pw", "", "", "", false}, "--insecure"},
        {"password in clear, insecure", {"u", "pw", "", "", "", true}, nullptr},
        {"password without user", {"", "pw", "ca.pem", "", "", false}, "--username"},
        {"certificate without key", {"", "", "ca.pem", "c.pem", "", false}, "--key"},
        {"certificate without TLS", {"", "", "", "c.pem", "c.key", false}, "--cafile"},
        {"client certificate", {"", "", "ca.pem", "c.pem", "c.key", false}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(checkBrokerSecurity(c.security));
            continue;
        }
        // A try/catch is used rather than EXPECT_THROW so the refusal text can be checked for the
        // option it names.
        try {
            checkBrokerSecurity(c.security);
            // Reached only when checkBrokerSecurity returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

TEST(PublishOptions, PasswordFile)
{
    char path[] = "/tmp/kyrax-password-XXXXXX";
    // mkstemp creates a uniquely named file. Its descriptor is closed at once because only the
    // path is used from here on.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Only the first line counts, with a trailing "\n" or "\r\n" removed. An empty first line or
    // an empty file is refused.
    const std::pair<std::string, const char*> files[] = {
        {"secret\nsecond line\n", "secret"}, {"secret\r\n", "secret"}, {"secret", "secret"}, {"\n", nullptr}, {"", nullptr}};
    for (const auto& [contents, expected] : files) {
        // The temporary stream truncates, writes and closes within this statement, so
        // readPasswordFile sees the new contents.
        std::ofstream(path, std::ios::trunc) << contents;
        if (expected != nullptr)
            EXPECT_EQ(readPasswordFile(path), expected);
        else
            EXPECT_THROW(readPasswordFile(path), UsageError);
    }
    std::remove(path);
    // Once the file is removed, a missing file is also a UsageError rather than an empty password.
    EXPECT_THROW(readPasswordFile(path), UsageError);
}
