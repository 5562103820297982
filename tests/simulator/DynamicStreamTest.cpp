// The dynamic stream of an "ETH2" controller, seen from a host written with
// plain sockets: the start command, the packet layout, the end of a stream,
// module preparation, the stream faults, and the rest of the simulator going
// on while a stream runs.
#include "TestBench.h"
#include "kyraxsim/Wire.h"

#include <optional>
#include <thread>

using namespace simtest;
using rawclient::Connection;

namespace {

using kyraxsim::ModuleKind;
using kyraxsim::ReadingSource;
using kyraxsim::ReadingStep;

// Every packet has this size whatever its sample count; unused bytes are zero, as the expected
// packet in the layout test shows.
constexpr std::size_t PacketSize = 1460;
// End status of a collection that completed or was stopped by the host.
constexpr std::uint32_t Stopped = 0xF2;
// Reading code of a module that does not answer: unprepared, silenced or absent. It has the
// module-error form 0x800000 plus a code, here 0xFF.
constexpr std::uint32_t Timeout = 0x8000FF;

// Rates of the start command.
constexpr std::uint8_t Rate1K = 2;
// This rate takes its interval from the start command's interval field, in microseconds.
constexpr std::uint8_t Dynamic2Custom = 3;
// Collection size for a stream that runs until a stop command or an injected end finishes it.
constexpr std::uint32_t UntilStopped = 0xFFFFFFFF;

// Reads bytes little-endian from the highest byte down, so E8 03 00 with 3 bytes gives 0x0003E8 =
// 1000. There is no bounds check; callers pass offsets inside a full packet.
std::uint32_t le(const Bytes& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

// Appends the low byte first: 1000 with 4 bytes appends E8 03 00 00.
void putLe(Bytes& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// 13 bytes: 'X', 0x01, the rate, collection size and interval as 4 bytes each low first, the
// module count as one byte (counts above 255 wrap), and 1 for an external master or else 0.
Bytes startCommand(std::uint8_t rate, std::uint32_t collectionSize, std::uint32_t intervalMicros, int modules,
                   bool externalMaster = false)
{
    Bytes b{'X', 0x01, rate};
    putLe(b, collectionSize, 4);
    putLe(b, intervalMicros, 4);
    b.push_back(static_cast<std::uint8_t>(modules));
    b.push_back(externalMaster ? 1 : 0);
    return b;
}

// Unlike other commands, the stop command is acted on while a stream runs.
const Bytes StopCommand{'Y', 0x00};

// The header has 14 bytes: counter at 0 (2 bytes), status at 2 (4 bytes), 0xFF at 6 for a packet
// without readings, zeros at 7 to 11, and sample count at 12 (2 bytes). Readings follow sample by
// sample, 3 bytes per module: sample 1, module 2 of 3 starts at 14 + 3 × 5 = 29.
struct Packet {
    Bytes bytes;
    std::uint32_t counter() const { return le(bytes, 0, 2); }
    std::uint32_t status() const { return le(bytes, 2, 4); }
    bool noReadings() const { return bytes[6] == 0xFF; }
    std::size_t samples() const { return le(bytes, 12, 2); }
    std::uint32_t reading(std::size_t sample, std::size_t module, std::size_t modules) const
    {
        return le(bytes, 14 + 3 * (sample * modules + module), 3);
    }
};

std::optional<Packet> readPacket(Connection& c)
{
    // A packet that is missing after 3 seconds, or is cut short, counts as no packet.
    Packet p{c.read(PacketSize, 3000ms)};
    if (p.bytes.size() != PacketSize) {
        return std::nullopt;
    }
    return p;
}

// Packets up to and including the first with a non-zero status; stops early
// (and fails the test) when a packet does not arrive.
std::vector<Packet> readUntilEnd(Connection& c, std::size_t maxPackets = 10000)
{
    std::vector<Packet> packets;
    while (packets.size() < maxPackets) {
        auto p = readPacket(c);
        if (!p) {
            ADD_FAILURE() << "stream stalled after " << packets.size() << " packets";
            break;
        }
        packets.push_back(std::move(*p));
        if (packets.back().status() != 0) {
            break;
        }
    }
    return packets;
}

// The readings of the packets that carry readings, sample by sample.
std::vector<std::vector<std::uint32_t>> samplesOf(const std::vector<Packet>& packets, std::size_t modules)
{
    std::vector<std::vector<std::uint32_t>> out;
    for (const Packet& p : packets) {
        if (p.noReadings()) {
            continue;
        }
        // Empty packets add nothing, so sample indices run on unbroken across them.
        for (std::size_t s = 0; s < p.samples(); ++s) {
            std::vector<std::uint32_t> sample;
            for (std::size_t m = 0; m < modules; ++m) {
                sample.push_back(p.reading(s, m, modules));
            }
            out.push_back(std::move(sample));
        }
    }
    return out;
}

// The value that sequence readings carry: sample number plus 1000 per module index, kept within 21
// bits. Sample 4 of module 2 gives 4 + 2000 = 2004 = 0x7D4, sent as D4 07 00.
std::uint32_t sequenceValue(std::size_t sample, std::size_t module)
{
    return static_cast<std::uint32_t>((sample + 1000 * module) % 0x200000);
}

// Index of the first sample that breaks the sequence, or the count when none does.
std::size_t firstSequenceBreak(const std::vector<std::vector<std::uint32_t>>& samples)
{
    for (std::size_t k = 0; k < samples.size(); ++k) {
        for (std::size_t m = 0; m < samples[k].size(); ++m) {
            if (samples[k][m] != sequenceValue(k, m)) {
                return k;
            }
        }
    }
    return samples.size();
}

Bytes identifyCommand()
{
    return {'I', 0, 0};
}

kyraxsim::ModuleSpec addressed(ModuleKind kind, const std::string& id, int address, ReadingSource reading)
{
    kyraxsim::ModuleSpec m = module(kind, id, address, std::move(reading));
    m.address = address;
    return m;
}

// A one-step script; in these tests every sample of such a module carries that step.
ReadingSource always(ReadingStep step)
{
    return ReadingSource::scripted({step});
}

// Modules of the streaming controller, by address (collection index + 1).
kyraxsim::Bench dynamicBench()
{
    kyraxsim::Bench bench;
    kyraxsim::ControllerSpec dyn = controller("dyn", kyraxsim::ControllerKind::Ethernet);
    dyn.modules = {
        addressed(ModuleKind::DP, "DYNPROBE01", 1, ReadingSource::constant(1234)),
        addressed(ModuleKind::LE, "DYNENCODE1", 2, ReadingSource::constant(-5)),
        addressed(ModuleKind::DIO2, "DYNDIO0001", 3, ReadingSource::constant(7)),
        addressed(ModuleKind::DP, "DYNPROBE02", 4, always(ReadingStep::underRange())),
        addressed(ModuleKind::DP, "DYNPROBE03", 5, always(ReadingStep::overRange())),
        addressed(ModuleKind::LE, "DYNENCODE2", 6, always(ReadingStep::underRange())),
        addressed(ModuleKind::AGM, "DYNAIRGA01", 7, always(ReadingStep::moduleError(7))),
        addressed(ModuleKind::DP, "DYNPROBE04", 8, ReadingSource::constant(99)),
    };
    bench.controllers.push_back(dyn);
    kyraxsim::ControllerSpec other = controller("other", kyraxsim::ControllerKind::Ethernet);
    other.modules = {addressed(ModuleKind::DP, "OTHPROBE01", 1, ReadingSource::constant(55))};
    bench.controllers.push_back(other);
    kyraxsim::ControllerSpec ethi = controller("ethi", kyraxsim::ControllerKind::Ethernet);
    ethi.typeCode = "ETHI";
    ethi.modules = {addressed(ModuleKind::DP, "ETIPROBE01", 1, ReadingSource::constant(1))};
    bench.controllers.push_back(ethi);
    return bench;
}

class DynamicStreamTest : public ::testing::Test {
protected:
    // The fixture builds a new simulator for each test and starts it before the test body.
    void SetUp() override { sim_.start(); }

    Connection connect(const std::string& name)
    {
        return Connection::tcp("127.0.0.1", sim_.controller(name).tcpPort());
    }

    // Set mode 63 (Dynamic2Custom) with the module count, as the host prepares
    // each module of the collection.
    static void prepare(Connection& c, int address, int moduleCount)
    {
        const Reply r = ask(c, 2,
                            {'V', static_cast<std::uint8_t>(address), 63, 0, static_cast<std::uint8_t>(moduleCount), 0},
                            2);
        ASSERT_TRUE(r.complete) << "address " << address;
        ASSERT_EQ(r.data, (Bytes{'V', 0})) << "address " << address;
    }

    static void prepareFirst(Connection& c, int moduleCount)
    {
        // Addresses 1..moduleCount are the modules at collection indices 0..moduleCount−1.
        for (int a = 1; a <= moduleCount; ++a) {
            prepare(c, a, moduleCount);
        }
    }

    static void expectIdentifyAnswer(Connection& c, const std::string& controllerName)
    {
        // Tests call this after a stream ends: if any packet bytes still came, the 34 bytes read
        // would not start 0, 30, 'I'.
        const Bytes answer = c.exchange(identifyCommand(), 34);
        ASSERT_EQ(answer.size(), 34u);
        EXPECT_EQ(answer[0], 0);
        EXPECT_EQ(answer[1], 30);
        EXPECT_EQ(answer[2], 'I');
        // Bytes 3 to 12 hold "CTL" followed by the controller's name, brought to 10 characters by
        // fixedWidth.
        EXPECT_EQ(std::string(answer.begin() + 3, answer.begin() + 13),
                  kyraxsim::fixedWidth("CTL" + controllerName, 10));
    }

    kyraxsim::Simulator sim_{dynamicBench()};
};

}  // namespace

// Five samples of three modules fit one packet, so that single packet is also the last and carries
// 0xF2.
TEST_F(DynamicStreamTest, PacketLayoutOfASequenceStreamWithThreeModules)
{
    sim_.controller("dyn").setSequenceReadings(true);
    Connection c = connect("dyn");
    prepareFirst(c, 3);
    c.send(startCommand(Rate1K, 5, 0, 3));

    const auto packets = readUntilEnd(c);
    ASSERT_EQ(packets.size(), 1u);
    Bytes expected(PacketSize, 0);
    // Counter 0, status 0xF2 little-endian, 0 at byte 6 (readings present), and sample count 5 at
    // byte 12.
    const Bytes header{0x00, 0x00, 0xF2, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0x05, 0x00};
    std::copy(header.begin(), header.end(), expected.begin());
    const Bytes readings{
        0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0xD0, 0x07, 0x00,  // sample 0: 0, 1000, 2000
        0x01, 0x00, 0x00, 0xE9, 0x03, 0x00, 0xD1, 0x07, 0x00,  // sample 1
        0x02, 0x00, 0x00, 0xEA, 0x03, 0x00, 0xD2, 0x07, 0x00,
        0x03, 0x00, 0x00, 0xEB, 0x03, 0x00, 0xD3, 0x07, 0x00,
        0x04, 0x00, 0x00, 0xEC, 0x03, 0x00, 0xD4, 0x07, 0x00,
    };
    std::copy(readings.begin(), readings.end(), expected.begin() + 14);
    EXPECT_EQ(packets[0].bytes, expected);

    const auto status = sim_.controller("dyn").dynamicStream();
    EXPECT_FALSE(status.streaming);
    EXPECT_EQ(status.moduleCount, 3);
    // Rate1K is reported as 1000 µs though the start command sent 0.
    EXPECT_EQ(status.interval, std::chrono::microseconds(1000));
    EXPECT_EQ(status.packetsSent, 1u);
    EXPECT_EQ(status.samplesSent, 5u);
    EXPECT_EQ(status.lastEndStatus, Stopped);
}

TEST_F(DynamicStreamTest, SizedCollectionArrivesCompleteInOrderAndEndsStopped)
{
    sim_.controller("dyn").setSequenceReadings(true);
    Connection c = connect("dyn");
    prepareFirst(c, 3);
    // (1460 − 14) / 9 = 160 samples of three modules fit a packet, so 1000 samples take at least
    // seven packets.
    constexpr std::size_t Size = 1000;  // several full packets of 160 samples and a partial last one
    c.send(startCommand(Dynamic2Custom, Size, 100, 3));

    const auto packets = readUntilEnd(c);
    ASSERT_FALSE(packets.empty());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        // The counter starts at 0 with the stream and rises by one per packet.
        EXPECT_EQ(packets[i].counter(), i);
        EXPECT_EQ(packets[i].status(), i + 1 == packets.size() ? Stopped : 0u);
        EXPECT_FALSE(packets[i].noReadings());
        EXPECT_LE(packets[i].samples(), (PacketSize - 14) / 9);
        EXPECT_EQ(Bytes(packets[i].bytes.begin() + 7, packets[i].bytes.begin() + 12), Bytes(5, 0));
    }
    const auto samples = samplesOf(packets, 3);
    EXPECT_EQ(samples.size(), Size);
    EXPECT_EQ(firstSequenceBreak(samples), samples.size());

    const auto status = sim_.controller("dyn").dynamicStream();
    EXPECT_EQ(status.packetsSent, packets.size());
    EXPECT_EQ(status.samplesSent, Size);
    // After the end the controller answers commands again.
    expectIdentifyAnswer(c, "dyn");
}

TEST_F(DynamicStreamTest, StopCommandEndsWithAFinalPacketAndCommandsAreAnsweredAgain)
{
    auto dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    Connection c = connect("dyn");
    prepareFirst(c, 2);
    // A 200 µs interval with no size limit; only the stop below ends it.
    c.send(startCommand(Dynamic2Custom, UntilStopped, 200, 2));

    std::vector<Packet> packets;
    for (int i = 0; i < 3; ++i) {
        auto p = readPacket(c);
        ASSERT_TRUE(p) << "packet " << i;
        ASSERT_EQ(p->status(), 0u);
        packets.push_back(std::move(*p));
    }
    EXPECT_TRUE(dyn.dynamicStream().streaming);
    // Commands sent while streaming are ignored: nothing but packets comes back.
    c.send(identifyCommand());
    c.send(StopCommand);
    const auto rest = readUntilEnd(c);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().status(), Stopped);
    packets.insert(packets.end(), rest.begin(), rest.end());
    // Counters run on across the packets read before and after the stop.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].counter(), i);
    }
    const auto samples = samplesOf(packets, 2);
    EXPECT_EQ(firstSequenceBreak(samples), samples.size());
    EXPECT_EQ(dyn.dynamicStream().samplesSent, samples.size());

    // The host's closing sequence: stop again, broadcast control 21.
    c.send(StopCommand);
    c.send(rawclient::broadcastFrame({'W', 0, 21}));
    expectIdentifyAnswer(c, "dyn");
    for (std::size_t m = 0; m < 2; ++m) {
        EXPECT_EQ(dyn.module(m).state().dynamicMode, 0) << "module " << m << " still prepared";
    }
}

TEST_F(DynamicStreamTest, ReadingsAreEncodedPerModuleKindAndUnpreparedModulesTimeOut)
{
    auto dyn = sim_.controller("dyn");
    Connection c = connect("dyn");
    constexpr int N = 10;  // addresses 9 and 10 have no module
    // Address 3, the digital I/O, is left unprepared, so it times out.
    for (int a = 1; a <= 8; ++a) {
        if (a != 3) {
            prepare(c, a, N);
        }
    }
    // Index 7 is the module at address 8, so it answers nothing during the stream.
    dyn.faults().module(7).setSilent(true);
    // Preparing stored mode 63 and the module count 10 on the first module.
    EXPECT_EQ(dyn.module(0).state().dynamicMode, 63);
    EXPECT_EQ(dyn.module(0).state().dynamicValue, N);
    c.send(startCommand(Rate1K, 3, 0, N));
    const auto samples = samplesOf(readUntilEnd(c), N);
    ASSERT_EQ(samples.size(), 3u);

    struct Case {
        const char* what;
        std::uint32_t code;
    };
    // Encoder -5 becomes 0x800000 − 5 = 0x7FFFFB in 23 bits; a module error sets 0x800000 plus its
    // code, so error 7 gives 0x800007.
    const Case cases[N] = {
        {"probe counts", 1234},
        {"encoder negative counts, 23-bit two's complement", 0x7FFFFB},
        {"digital I/O not prepared", Timeout},
        {"probe under range marker", 0x7FFFFF},
        {"probe over range marker", 0x3FFFFF},
        {"encoder under range", 0xFFFFFF},
        {"module error 7", 0x800007},
        {"silent module", Timeout},
        {"no module at address 9", Timeout},
        {"no module at address 10", Timeout},
    };
    for (std::size_t m = 0; m < N; ++m) {
        for (std::size_t k = 0; k < samples.size(); ++k) {
            EXPECT_EQ(samples[k][m], cases[m].code) << cases[m].what << ", sample " << k;
        }
    }
}

// A probe's dynamic reading goes to the host as plain counts between its two
// range markers: a count below 0 or from 0x3FFFFF up has no code of its own
// and must arrive as a range marker, never as a 23-bit two's complement value
// the host would take for millions of counts.
TEST_F(DynamicStreamTest, ProbeCountsOutsideTheMarkersArriveAsRangeMarkers)
{
    auto dyn = sim_.controller("dyn");
    // Six steps, one per sample: -5 and -1 below zero, 0 and 0x3FFFFE inside the range, 0x3FFFFF
    // and 0x500000 at or above the over marker.
    dyn.module(0).setReading(ReadingSource::scripted({ReadingStep::counts(-5), ReadingStep::counts(-1),
                                                      ReadingStep::counts(0), ReadingStep::counts(0x3FFFFE),
                                                      ReadingStep::counts(0x3FFFFF), ReadingStep::counts(0x500000)}));
    Connection c = connect("dyn");
    prepare(c, 1, 1);
    c.send(startCommand(Rate1K, 6, 0, 1));
    const auto samples = samplesOf(readUntilEnd(c), 1);
    ASSERT_EQ(samples.size(), 6u);
    // Below zero gives the under marker 0x7FFFFF; from 0x3FFFFF up gives the over marker 0x3FFFFF;
    // the two values in range pass unchanged.
    const std::uint32_t expected[] = {0x7FFFFF, 0x7FFFFF, 0, 0x3FFFFE, 0x3FFFFF, 0x3FFFFF};
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_EQ(samples[k][0], expected[k]) << "sample " << k;
    }
}

TEST_F(DynamicStreamTest, EmptyPacketsAreInsertedWithoutLosingSamples)
{
    auto dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    // The first two packets carry no readings; the samples they would have held come in later
    // packets.
    dyn.faults().dynamicEmptyPackets(2);
    Connection c = connect("dyn");
    prepareFirst(c, 3);
    c.send(startCommand(Dynamic2Custom, 400, 100, 3));

    const auto packets = readUntilEnd(c);
    ASSERT_GE(packets.size(), 3u);
    EXPECT_TRUE(packets[0].noReadings());
    EXPECT_TRUE(packets[1].noReadings());
    std::size_t empty = 0;
    for (const Packet& p : packets) {
        empty += p.noReadings() ? 1 : 0;
    }
    EXPECT_EQ(empty, 2u);
    const auto samples = samplesOf(packets, 3);
    EXPECT_EQ(samples.size(), 400u);
    EXPECT_EQ(firstSequenceBreak(samples), samples.size());
    EXPECT_EQ(dyn.dynamicStream().emptyPacketsSent, 2u);
}

TEST_F(DynamicStreamTest, ErrorStatusEndsTheStreamAfterTheGivenPackets)
{
    auto dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    // Two normal packets are sent, then a third with status 0xF3 and no samples ends the stream.
    dyn.faults().dynamicEndAfter(2, 0xF3);
    Connection c = connect("dyn");
    prepareFirst(c, 3);
    c.send(startCommand(Dynamic2Custom, UntilStopped, 100, 3));

    const auto packets = readUntilEnd(c);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].status(), 0u);
    EXPECT_EQ(packets[1].status(), 0u);
    EXPECT_EQ(packets[2].status(), 0xF3u);
    EXPECT_EQ(packets[2].samples(), 0u);
    EXPECT_EQ(firstSequenceBreak(samplesOf(packets, 3)), samplesOf(packets, 3).size());
    EXPECT_EQ(dyn.dynamicStream().lastEndStatus, 0xF3u);
    expectIdentifyAnswer(c, "dyn");
}

TEST_F(DynamicStreamTest, InjectedReadingCodeReplacesOneModulesNextSamples)
{
    auto dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    // Module index 1 gets code 0x8000C4 for its next three samples; module 0 is untouched.
    dyn.faults().dynamicReadingCode(1, 0x8000C4, 3);
    Connection c = connect("dyn");
    prepareFirst(c, 2);
    c.send(startCommand(Rate1K, 6, 0, 2));

    const auto samples = samplesOf(readUntilEnd(c), 2);
    ASSERT_EQ(samples.size(), 6u);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        EXPECT_EQ(samples[k][0], sequenceValue(k, 0)) << k;
        // From sample 3 on, the sequence goes on at the sample's own index, so the injected codes
        // replaced samples rather than delaying them.
        EXPECT_EQ(samples[k][1], k < 3 ? 0x8000C4u : sequenceValue(k, 1)) << k;
    }
}

TEST_F(DynamicStreamTest, FirstGenerationEthernetControllerDoesNotStream)
{
    Connection c = connect("ethi");
    prepareFirst(c, 1);
    // ethi does not answer the start command with packets.
    c.send(startCommand(Rate1K, UntilStopped, 0, 1));
    // The next bytes to arrive are the identify answer, not a packet.
    expectIdentifyAnswer(c, "ethi");
    EXPECT_EQ(sim_.controller("ethi").dynamicStream().streamsStarted, 0u);
}

TEST_F(DynamicStreamTest, OtherControllersKeepAnsweringWhileOneStreams)
{
    auto dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    Connection c = connect("dyn");
    prepareFirst(c, 8);
    // Eight modules at 50 µs keep the stream busy during the other controller's 50 exchanges.
    c.send(startCommand(Dynamic2Custom, UntilStopped, 50, 8));
    ASSERT_TRUE(readPacket(c));

    Connection other = connect("other");
    for (int i = 0; i < 50; ++i) {
        // Each request must get its whole reply, with the probe's constant 55, while dyn streams.
        const Reply r = ask(other, 3, {'1', 1}, 2);
        ASSERT_TRUE(r.complete) << "exchange " << i;
        ASSERT_EQ(r.data, (Bytes{'1', 55, 0})) << "exchange " << i;
    }
    EXPECT_TRUE(dyn.dynamicStream().streaming);
    c.send(StopCommand);
    const auto rest = readUntilEnd(c);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().status(), Stopped);
}

TEST_F(DynamicStreamTest, ClosedConnectionEndsTheStream)
{
    auto dyn = sim_.controller("dyn");
    {
        // Leaving this block closes the connection mid-stream.
        Connection c = connect("dyn");
        prepareFirst(c, 1);
        c.send(startCommand(Rate1K, UntilStopped, 0, 1));
        ASSERT_TRUE(readPacket(c));
    }
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    // waitForTrace wakes on a new trace entry or after 50 ms, so the loop checks the stream state
    // for at most 3 seconds.
    while (dyn.dynamicStream().streaming && std::chrono::steady_clock::now() < deadline) {
        dyn.waitForTrace(dyn.trace().size() + 1, 50ms);
    }
    EXPECT_FALSE(dyn.dynamicStream().streaming);
    // A new connection streams again.
    Connection c = connect("dyn");
    c.send(startCommand(Rate1K, 2, 0, 1));
    const auto packets = readUntilEnd(c);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].samples(), 2u);
    // streamsStarted counts both streams, including the one ended by the close.
    EXPECT_EQ(dyn.dynamicStream().streamsStarted, 2u);
}

TEST_F(DynamicStreamTest, ControlCommandsSetAndReportTheStream)
{
    EXPECT_EQ(sim_.control("dynamic-sequence dyn on"), "ok\n");
    EXPECT_EQ(sim_.control("dynamic-empty dyn 1"), "ok\n");
    EXPECT_EQ(sim_.control("dynamic-end dyn 1 0xF3"), "ok\n");
    EXPECT_EQ(sim_.control("dynamic-code dyn 0 0x8000FB 1"), "ok\n");
    // End status 0 is refused, and so is a reading code above 24 bits on the next line.
    EXPECT_EQ(sim_.control("dynamic-end dyn 1 0").rfind("error:", 0), 0u);
    EXPECT_EQ(sim_.control("dynamic-code dyn 0 0x1000000 1").rfind("error:", 0), 0u);

    Connection c = connect("dyn");
    prepareFirst(c, 1);
    c.send(startCommand(Dynamic2Custom, UntilStopped, 100, 1));
    const auto packets = readUntilEnd(c);
    ASSERT_EQ(packets.size(), 3u);  // the empty one, one with readings, the ending one
    EXPECT_TRUE(packets[0].noReadings());
    // The injected code replaces sample 0 only; sample 1 is the plain sequence value 1.
    EXPECT_EQ(packets[1].reading(0, 0, 1), 0x8000FBu);
    EXPECT_EQ(packets[1].reading(1, 0, 1), 1u);
    EXPECT_EQ(packets[2].status(), 0xF3u);

    const std::string report = sim_.control("dynamic dyn");
    EXPECT_NE(report.find("streaming no\n"), std::string::npos) << report;
    EXPECT_NE(report.find("sequence on\n"), std::string::npos) << report;
    EXPECT_NE(report.find("empty-packets 1\n"), std::string::npos) << report;
    // 243 is 0xF3 in decimal.
    EXPECT_NE(report.find("end-status 243\n"), std::string::npos) << report;
}

TEST(DynamicBenchTest, SequenceReadingsIsAControllerBenchKey)
{
    // sequenceReadings is false when absent and survives a round trip through benchToJson.
    const kyraxsim::Bench bench = kyraxsim::parseBench(
        R"({"controllers": [{"name": "a", "sequenceReadings": true}, {"name": "b"}]})");
    EXPECT_TRUE(bench.controllers[0].sequenceReadings);
    EXPECT_FALSE(bench.controllers[1].sequenceReadings);
    EXPECT_TRUE(kyraxsim::parseBench(kyraxsim::benchToJson(bench)).controllers[0].sequenceReadings);
}

// An External stream samples on the triggers of the armed dynamic master (the
// DIO2 at address 3): as many as it was told to send, and none when no master
// is armed for the collection's module count; then only the host's stop ends
// the stream.
TEST_F(DynamicStreamTest, ExternalStreamsFollowTheArmedMaster)
{
    struct Case {
        const char* what;
        int masterModules;  // 0: the master is not set up
        std::uint32_t triggers;
        std::size_t samples;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"four triggers per sample at Rate1K", 2, 12, 3, "paced by DYNDIO0001"},
        {"no master", 0, 0, 0, "no armed dynamic master"},
        {"master for another module count", 3, 12, 0, "is set up for 3 modules, not 2"},
    };
    kyraxsim::ControllerHandle dyn = sim_.controller("dyn");
    dyn.setSequenceReadings(true);
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        // Clearing the trace keeps notes from the previous case from matching this one.
        dyn.clearTrace();
        Connection c = connect("dyn");
        prepareFirst(c, 2);
        // setMode sends its value as two bytes, low byte first, to the module at address 3.
        const auto setMode = [&](int mode, int value) {
            const Reply r = ask(c, 2,
                                {'V', 3, static_cast<std::uint8_t>(mode), 0, static_cast<std::uint8_t>(value & 0xFF),
                                 static_cast<std::uint8_t>(value >> 8 & 0xFF)},
                                2);
            ASSERT_EQ(r.data, (Bytes{'V', 0})) << "mode " << mode;
        };
        if (tc.masterModules > 0) {
            // The trigger count is split across two modes, with the low 16 bits in 65 and the high
            // 16 bits in 64; 12 gives 12 and 0.
            setMode(65, static_cast<int>(tc.triggers & 0xFFFF));
            setMode(64, static_cast<int>(tc.triggers >> 16));
            // Mode 66 holds the module count the master is armed for; the third case sets 3
            // against a collection of 2, so no samples come.
            setMode(66, tc.masterModules);
            setMode(67, 0);
            setMode(75, 0);
            setMode(78, 0);
            setMode(76, 9);
        }
        // The external-master flag is set; 12 triggers at four per sample give 3 samples, though
        // the size asks for 10.
        c.send(startCommand(Rate1K, 10, 0, 2, true));
        // With no samples the stream waits, so the test sends the stop itself.
        if (tc.samples == 0) {
            c.send(StopCommand);
        }
        const auto samples = samplesOf(readUntilEnd(c), 2);
        EXPECT_EQ(samples.size(), tc.samples);
        EXPECT_EQ(firstSequenceBreak(samples), samples.size());
        bool noted = false;
        // Each case's outcome is checked through a note in the controller's trace.
        for (const kyraxsim::TraceEntry& e : dyn.trace()) {
            noted = noted || e.note.find(tc.note) != std::string::npos;
        }
        EXPECT_TRUE(noted);

        // The end-of-collection control disarms the master.
        c.send({0x00, 3, 'W', 0, 21});
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (dyn.moduleById("DYNDIO0001").state().dynamicMasterArmed &&
               std::chrono::steady_clock::now() < deadline) {
            dyn.waitForTrace(dyn.trace().size() + 1, 50ms);
        }
        EXPECT_FALSE(dyn.moduleById("DYNDIO0001").state().dynamicMasterArmed);
    }
}
