// The stream reader on the Ethernet stream on its own, against a controller
// end the test writes byte by byte: how packets are cut from the stream and
// queued, which are skipped, how the stream ends and what the reader sends.
// No decoder runs, so the queue shows exactly what the reader handed over.
#include "NetworkConfiguration.h"
#include "detail/DynamicPacketQueue.h"
#include "detail/DynamicStreamReader.h"
#include "ethernet/EthernetStreamSource.h"
#include "detail/SocketStream.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace KyraxLibrary;
using namespace KyraxLibrary::detail;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<unsigned char>;

const Bytes StopCommand{'Y', 0x00};

// A 1460-byte packet: `tag` in bytes 0-1 (the controller's packet counter) so
// the test can tell packets apart, the status in bytes 2-5, byte 6 the
// no-readings marker, the sample count in bytes 12-13.
Bytes packet(unsigned tag, std::uint32_t status = 0, unsigned samples = 1, bool empty = false)
{
    Bytes p(EthernetPacket::Length, 0);
    p[0] = (unsigned char)tag;
    p[1] = (unsigned char)(tag >> 8);
    for (int i = 0; i < 4; ++i)
        p[2 + i] = (unsigned char)(status >> (8 * i));
    if (empty)
        p[6] = EthernetPacket::EmptyMarker;
    p[12] = (unsigned char)samples;
    p[13] = (unsigned char)(samples >> 8);
    for (std::size_t i = 14; i < p.size(); ++i)
        p[i] = (unsigned char)(i * 7 + tag);
    return p;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The reader on one end of a socket pair; the test is the controller on the
// other.
class StreamReader : public testing::Test {
protected:
    StreamReader()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            throw std::runtime_error("socketpair failed");
        controller = ends[1];
        // The host end opens once; a reopen after a lost connection fails.
        stream = std::make_unique<SocketStream>([host = ends[0], opened = false]() mutable {
            if (opened)
                return -1;
            opened = true;
            return host;
        });
        stream->Open();
    }
    ~StreamReader() override
    {
        config.DynamicAbort = true;
        if (reader.joinable())
            reader.join();
        stream.reset();
        if (controller >= 0)
            ::close(controller);
    }

    void start(sDynamicMode mode = {})
    {
        config.DynamicRunning = true;
        config.DynamicStopRequest = false;
        config.DynamicFinished = false;
        config.DynamicError = 0;
        config.DynamicAbort = false;
        source = std::make_unique<EthernetStreamSource>(*stream);
        reader = std::thread(ReadDynamicStream, &config, std::ref(*source), std::ref(queue), mode, limits);
    }

    // Waits until the reader has finished.
    bool waitFinished(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!config.DynamicFinished) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void send(const Bytes& bytes)
    {
        ASSERT_EQ(::send(controller, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Collects what the host sent until `count` bytes are there or `limit`
    // passes.
    Bytes received(std::size_t count, std::chrono::milliseconds limit = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (hostBytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{controller, POLLIN, 0};
            if (::poll(&entry, 1, 10) <= 0)
                continue;
            unsigned char chunk[256];
            const ssize_t n = ::recv(controller, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            hostBytes.insert(hostBytes.end(), chunk, chunk + n);
        }
        return hostBytes;
    }

    // Everything queued so far; called once the reader has finished.
    std::vector<Bytes> queued()
    {
        Bytes packet;
        while (queue.Pop(packet, config.DynamicFinished))
            taken.push_back(std::move(packet));
        return taken;
    }

    NetworkConfiguration config;
    DynamicPacketQueue queue;
    std::vector<Bytes> taken;
    StreamStopLimits limits;
    std::unique_ptr<SocketStream> stream;
    std::unique_ptr<EthernetStreamSource> source;
    int controller = -1;
    std::thread reader;
    Bytes hostBytes;
};

TEST_F(StreamReader, CutsPacketsFromAnySegmentationAndEndsOnTheFinalStatus)
{
    sDynamicMode mode;
    mode.numberOfModules = 8;
    start(mode);
    const auto start = EncodeStartDynMaster(mode);
    ASSERT_EQ(received(start.size()), Bytes(start.begin(), start.end()));

    const Bytes first = packet(0), second = packet(1), third = packet(2), last = packet(3, 242);
    // One byte, then most of a packet, then the rest with two whole packets
    // behind it in one segment.
    send(Bytes(first.begin(), first.begin() + 1));
    std::this_thread::sleep_for(5ms);
    send(Bytes(first.begin() + 1, first.begin() + 900));
    send(join({Bytes(first.begin() + 900, first.end()), second, third}));
    send(last);

    ASSERT_TRUE(waitFinished(5s));
    EXPECT_EQ(queued(), (std::vector<Bytes>{first, second, third, last}));
    EXPECT_EQ(config.DynamicError, 242);
    EXPECT_FALSE(config.DynamicRunning);
    // After the stream: the stop command, once the controller has ended.
    EXPECT_EQ(received(start.size() + 2), join({Bytes(start.begin(), start.end()), StopCommand}));
}

struct PacketCase {
    const char* name;
    std::vector<Bytes> sent;
    std::vector<unsigned> queuedTags;
    int error;
};

class StreamReaderPackets : public StreamReader, public testing::WithParamInterface<PacketCase> {};

TEST_P(StreamReaderPackets, QueuesOnlyPacketsWithReadingsAndStopsOnAnyStatus)
{
    start();
    for (const Bytes& p : GetParam().sent)
        send(p);
    ASSERT_TRUE(waitFinished(5s));
    std::vector<unsigned> tags;
    for (const Bytes& p : queued())
        tags.push_back(p[0]);
    EXPECT_EQ(tags, GetParam().queuedTags);
    EXPECT_EQ(config.DynamicError, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamReaderPackets,
    testing::Values(
        // An empty packet's sample count would add readings if it were decoded.
        PacketCase{"EmptyPacketsSkipped", {packet(0), packet(1, 0, 7, true), packet(2, 0, 7, true), packet(3, 242)},
                   {0, 3}, 242},
        PacketCase{"EmptyFinalPacketEndsTheStream", {packet(0), packet(1, 242, 0, true)}, {0}, 242},
        PacketCase{"ErrorStatusPacketQueuedThenEnds", {packet(0), packet(1, 0xF3), packet(2)}, {0, 1}, 0xF3},
        PacketCase{"UnderrunStatus", {packet(0, 0xF1)}, {0}, 0xF1}),
    [](const testing::TestParamInfo<PacketCase>& info) { return info.param.name; });

// The stop command goes out once while the stream flows, without a flush:
// a packet the controller was half-way through sending when the stop came
// arrives whole, and the controller's last packet still counts.
TEST_F(StreamReader, StopRequestSendsTheStopCommandAndReadsOnToTheLastPacket)
{
    start();
    const auto start = EncodeStartDynMaster({});
    ASSERT_EQ(received(start.size()).size(), start.size());
    const Bytes first = packet(0), split = packet(1), last = packet(2, 242, 3);
    send(join({first, Bytes(split.begin(), split.begin() + 700)}));

    config.DynamicStopRequest = true;
    ASSERT_EQ(received(start.size() + 2), join({Bytes(start.begin(), start.end()), StopCommand}));
    // The stream is the reader's alone until it has ended.
    bool commandCouldCutIn = true;
    std::thread([&] {
        commandCouldCutIn = config.ExchangeLock.try_lock();
        if (commandCouldCutIn)
            config.ExchangeLock.unlock();
    }).join();
    EXPECT_FALSE(commandCouldCutIn);

    send(join({Bytes(split.begin() + 700, split.end()), last}));
    ASSERT_TRUE(waitFinished(5s));
    EXPECT_EQ(queued(), (std::vector<Bytes>{first, split, last}));
    EXPECT_EQ(config.DynamicError, 242);
    // One stop command during the stream, one after it.
    EXPECT_EQ(received(start.size() + 4), join({Bytes(start.begin(), start.end()), StopCommand, StopCommand}));
}

// A controller that never sends its last packet: the stream is given up
// with Timeout a few seconds after the stop command, keeping what came.
TEST_F(StreamReader, ControllerSilentAfterStopEndsWithTimeout)
{
    // Shorter than the controller's own 3 s: the test need not wait them out.
    limits.silence = 200ms;
    start();
    send(packet(0));
    config.DynamicStopRequest = true;
    ASSERT_TRUE(waitFinished(15s));
    EXPECT_EQ(config.DynamicError, 255);
    EXPECT_EQ(queued().size(), 1u);
}

TEST_F(StreamReader, ConnectionClosedMidPacketEndsWithTimeout)
{
    start();
    ASSERT_EQ(received(StartDynamicMasterLength).size(), StartDynamicMasterLength);
    const Bytes cut = packet(1);
    send(join({packet(0), Bytes(cut.begin(), cut.begin() + 100)}));
    ::close(controller);
    controller = -1;
    // No stop request: the closed connection alone ends the stream.
    ASSERT_TRUE(waitFinished(5s));
    EXPECT_EQ(config.DynamicError, 255);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0][0], 0);
}

TEST_F(StreamReader, AbortEndsTheStreamWithoutWaitingForTheController)
{
    start();
    send(packet(0));
    ASSERT_EQ(received(StartDynamicMasterLength).size(), StartDynamicMasterLength);
    config.DynamicStopRequest = true;
    config.DynamicAbort = true;
    ASSERT_TRUE(waitFinished(5s));
    EXPECT_FALSE(config.DynamicRunning);
    // No final packet came and none was waited for.
    EXPECT_EQ(config.DynamicError, 0);
}

struct StartCase {
    const char* name;
    sDynamicMode mode;
    Bytes bytes;
};

class StartCommand : public testing::TestWithParam<StartCase> {};

TEST_P(StartCommand, CarriesTheModeInThirteenBytes)
{
    const auto command = EncodeStartDynMaster(GetParam().mode);
    EXPECT_EQ(Bytes(command.begin(), command.end()), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartCommand,
    testing::Values(
        StartCase{"UntilStopped",
                  {-1, 8, eDynamicRate::Rate4K, false, 0},
                  {0x58, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}},
        StartCase{"ZeroSizeIsUntilStopped",
                  {0, 31, eDynamicRate::Rate1K, false, 0},
                  {0x58, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00}},
        StartCase{"SizeIntervalAndExternalMaster",
                  {70000, 3, eDynamicRate::Dynamic2Custom, true, 30000000},
                  {0x58, 0x01, 0x03, 0x70, 0x11, 0x01, 0x00, 0x80, 0xC3, 0xC9, 0x01, 0x03, 0x01}}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

} // namespace
