// The datagrams of applying a configuration, in order and byte for byte, as a
// stand-in module on a loopback address of its own receives them.
#include <kyraxregistration/ApplyConfiguration.h>
#include <kyraxregistration/Ipv4.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

using namespace KyraxRegistration;

namespace {

// Not used by any other test program.
constexpr const char* ModuleAddress = "127.0.0.63";

// Answers the three queries with the given records and keeps every datagram
// it receives, until `expected` have come or nothing comes for a while.
class RecordingModule {
public:
    // The socket is bound to ModuleAddress with port 0, so the system picks a free port.
    // getsockname reads that port back for the test to put in options.configurationPort.
    RecordingModule(Bytes extended, Bytes second, Bytes setup, std::size_t expected)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(*parseIPv4(ModuleAddress));
        socklen_t size = sizeof local;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), size), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        port = ntohs(local.sin_port);
        // The thread captures the records by value. received is written only here and read by
        // datagrams after the join, so no lock is needed.
        thread = std::thread([this, extended, second, setup, expected] {
            while (received.size() < expected) {
                pollfd ready{fd, POLLIN, 0};
                // Ten seconds of silence ends the loop early, so a missing datagram shows up as a
                // failed comparison rather than a hung test.
                if (::poll(&ready, 1, 10000) != 1)
                    return;
                std::uint8_t buffer[2048];
                sockaddr_in host{};
                socklen_t hostSize = sizeof host;
                const ssize_t got =
                    ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&host), &hostSize);
                if (got < 0)
                    return;
                received.emplace_back(buffer, buffer + got);
                const Bytes& in = received.back();
                // Only an exact four-byte query gets an answer, sent back to the address it came
                // from; write-backs are recorded and left unanswered.
                const Bytes* answer = in == configurationQuery(0xE7)   ? &extended
                                      : in == configurationQuery(0xE3) ? &second
                                      : in == configurationQuery(0xE0) ? &setup
                                                                       : nullptr;
                if (answer)
                    ::sendto(fd, answer->data(), answer->size(), 0, reinterpret_cast<sockaddr*>(&host), hostSize);
            }
        });
    }
    // Joins the thread if datagrams was never called, since destroying a joinable std::thread
    // terminates the program, and only then closes the socket.
    ~RecordingModule()
    {
        if (thread.joinable())
            thread.join();
        ::close(fd);
    }
    // Blocks until the expected count has arrived or the receive loop gave up, so the returned
    // list is complete.
    std::vector<Bytes> datagrams()
    {
        thread.join();
        return received;
    }
    std::uint16_t port = 0;

private:
    int fd = -1;
    std::vector<Bytes> received;
    std::thread thread;
};

// Byte i is seed + i, wrapping past 255, with byte 3 overwritten by the reply code; e.g.
// patterned(130, 0xE8, 0x10) starts 10 11 12 E8 14. The size must exceed 3.
Bytes patterned(std::size_t size, std::uint8_t code, std::uint8_t seed)
{
    Bytes record(size);
    for (std::size_t i = 0; i < size; ++i)
        record[i] = static_cast<std::uint8_t>(seed + i);
    record[3] = code;
    return record;
}

TEST(ApplySequence, EachRecordIsReadAndWrittenBackInTurn)
{
    const Bytes extended = patterned(130, 0xE8, 0x10);
    const Bytes second = patterned(40, 0xE4, 0x20);
    const Bytes setup = patterned(100, 0xD0, 0x30);
    // Six datagrams are expected: a query and a write-back for each of the three records.
    RecordingModule module(extended, second, setup, 6);

    ProtocolOptions options;
    options.configurationPort = module.port;
    // No pause between steps keeps the test quick, and the long reply wait only comes into play if
    // a reply is lost.
    options.applyPause = std::chrono::milliseconds(0);
    options.applyReplyWait = std::chrono::milliseconds(10000);
    std::vector<int> progress;
    const AddressChoice choice{false, *parseIPv4("10.1.2.3"), 17, *parseIPv4("10.1.2.254")};
    const ApplyOutcome outcome =
        applyConfiguration(*parseIPv4(ModuleAddress), choice, [&](int value) { progress.push_back(value); }, options);

    EXPECT_TRUE(outcome.extendedRecordWritten);
    EXPECT_TRUE(outcome.secondRecordWritten);
    EXPECT_TRUE(outcome.setupRecordWritten);
    // Progress is reported twice, with 1 and then 2, across the three records.
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
    // The order is extended (0xE7), second (0xE3), then setup (0xE0), each query followed by the
    // write-back built from its reply.
    const std::vector<Bytes> expected = {configurationQuery(0xE7), *extendedRecordWriteBack(extended),
                                         configurationQuery(0xE3), *secondRecordWriteBack(second),
                                         configurationQuery(0xE0), *setupRecordWriteBack(setup, choice)};
    EXPECT_EQ(module.datagrams(), expected);
}

TEST(ApplySequence, RecordsThatCannotBeWrittenBackAreLeftAlone)
{
    // An extended record of the wrong length and a setup record of the wrong kind.
    RecordingModule module(patterned(129, 0xE8, 0), patterned(8, 0xE4, 0), patterned(100, 0xF9, 0), 4);
    ProtocolOptions options;
    options.configurationPort = module.port;
    options.applyPause = std::chrono::milliseconds(0);
    options.applyReplyWait = std::chrono::milliseconds(10000);
    // The default AddressChoice is enough here, because the setup record is never written back.
    const ApplyOutcome outcome = applyConfiguration(*parseIPv4(ModuleAddress), AddressChoice{}, [](int) {}, options);

    // The 129-byte extended record and the setup record with code 0xF9 are each skipped, but the
    // 8-byte second record is still written back, so four datagrams arrive.
    EXPECT_FALSE(outcome.extendedRecordWritten);
    EXPECT_TRUE(outcome.secondRecordWritten);
    EXPECT_FALSE(outcome.setupRecordWritten);
    const std::vector<Bytes> expected = {configurationQuery(0xE7), configurationQuery(0xE3),
                                         *secondRecordWriteBack(patterned(8, 0xE4, 0)), configurationQuery(0xE0)};
    EXPECT_EQ(module.datagrams(), expected);
}

} // namespace
