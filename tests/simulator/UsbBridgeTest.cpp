// The simulated FTDI bridge, spoken to with raw frames as the README gives
// them: the device list, opening, the serial get-info, MPSSE blocks, and the
// short-read and unplug faults.
#include "TestBench.h"

using namespace simtest;
using kyraxsim::ControllerKind;

namespace {

// Opcode byte that starts each request frame sent to the bridge socket.
enum : std::uint8_t {
    List = 0x01, Open = 0x02, Close = 0x03, Reset = 0x04, SetBitMode = 0x05, SetBaudRate = 0x08,
    SetDataCharacteristics = 0x09, Purge = 0x0B, GetQueueStatus = 0x0D, Write = 0x0E, Read = 0x0F,
};

// Little-endian, e.g. 0x12345678 is appended as 78 56 34 12.
void putU32(Bytes& out, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t u32(const Bytes& in, std::size_t at)
{
    // The top byte is cast to unsigned before the shift by 24, so that byte's high bit lands in
    // the result without a signed int shift.
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

struct Answer {
    // All ones by default, so a missing or short answer header fails any check expecting a real
    // status code.
    std::uint32_t status = 0xFFFFFFFF;
    Bytes payload;
};

// One bridge connection: a request frame out, an answer frame in.
class Bridge {
public:
    explicit Bridge(const std::string& path) : c(rawclient::Connection::unixSocket(path)) {}
    Answer call(std::uint8_t op, const Bytes& payload = {})
    {
        // Request frame: opcode, payload length as a little-endian word, payload; the answer is a
        // status word, a length word, then that many bytes.
        Bytes frame{op};
        putU32(frame, static_cast<std::uint32_t>(payload.size()));
        frame.insert(frame.end(), payload.begin(), payload.end());
        c.send(frame);
        const Bytes header = c.read(8);
        Answer a;
        if (header.size() != 8)
            return a;
        a.status = u32(header, 0);
        a.payload = c.read(u32(header, 4));
        return a;
    }
    Answer word(std::uint8_t op, std::uint32_t value)
    {
        Bytes p;
        putU32(p, value);
        return call(op, p);
    }
    Answer read(std::uint32_t count)
    {
        Bytes p;
        putU32(p, count);
        // Read sends the byte count followed by a second word of 1000.
        putU32(p, 1000);
        return call(Read, p);
    }
    rawclient::Connection c;
};

class UsbBridge : public ::testing::Test {
protected:
    UsbBridge()
    {
        kyraxsim::ControllerSpec usb = controller("usb", ControllerKind::Usb);
        usb.identity = "USBCTL0001";
        usb.typeCode = "USB2";
        usb.modules.push_back(module(kyraxsim::ModuleKind::DP, "USBPROBE01", 3, kyraxsim::ReadingSource::constant(77)));
        // The bench holds only this USB controller, so controller(0) refers to it throughout.
        sim = std::make_unique<kyraxsim::Simulator>(kyraxsim::Bench{{usb}});
        sim->start();
        path = sim->controller(0).unixSocketPath();
    }
    // Opens interface A and puts it in MPSSE mode.
    void mpsse(Bridge& b)
    {
        ASSERT_EQ(b.word(Open, 0).status, 0u);
        ASSERT_EQ(b.call(SetBitMode, {0x00, 0x02}).status, 0u);
    }
    // Clocks a 20-byte block out and `answer` bytes in; returns them.
    Bytes block(Bridge& b, Bytes command, std::uint16_t answer)
    {
        // The command is zero-padded to exactly 20 bytes before framing.
        command.resize(20, 0);
        Bytes w{0x88, 0x10, 0x13, 0x00};
        w.insert(w.end(), command.begin(), command.end());
        // The answer length goes in as answer-1, low byte first: 40 gives 0x27 0x00 and 4096 gives
        // 0xFF 0x0F.
        w.insert(w.end(), {0x88, 0x24, static_cast<std::uint8_t>((answer - 1) & 0xFF),
                           static_cast<std::uint8_t>((answer - 1) >> 8), 0x87});
        EXPECT_EQ(b.call(Write, w).status, 0u);
        return b.read(answer).payload;
    }

    std::unique_ptr<kyraxsim::Simulator> sim;
    std::string path;
};

TEST_F(UsbBridge, ListsBothInterfacesAndMarksTheOpenOne)
{
    Bridge lister(path);
    Answer list = lister.call(List);
    ASSERT_EQ(list.status, 0u);
    // A 4-byte count and one 96-byte entry per interface: 4 + 2×96 = 196 bytes.
    ASSERT_EQ(list.payload.size(), 4u + 2 * 96);
    EXPECT_EQ(u32(list.payload, 0), 2u);
    for (int i = 0; i < 2; ++i) {
        // Entry i starts at 4 + 96i, so entry 1 starts at byte 100; its first word is the open
        // flag.
        const std::size_t at = 4 + std::size_t(i) * 96;
        EXPECT_EQ(u32(list.payload, at), 0u) << "not open";
        EXPECT_EQ(u32(list.payload, at + 4), 6u) << "FT2232H";
        EXPECT_EQ(u32(list.payload, at + 8), 0x04036010u);
        // The name is read as a zero-terminated string from byte 32 of the entry.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list.payload[at + 32])),
                  i == 0 ? "Marventis USBIM A" : "Marventis USBIM B");
    }
    Bridge holder(path);
    EXPECT_EQ(holder.word(Open, 0).status, 0u);
    // A connection that already holds an interface gets status 3 on a second open.
    EXPECT_EQ(holder.word(Open, 1).status, 3u) << "one interface per connection";
    list = lister.call(List);
    // After holder opens interface 0, only entry 0's open flag reads 1.
    EXPECT_EQ(u32(list.payload, 4), 1u);
    EXPECT_EQ(u32(list.payload, 4 + 96), 0u);
    Bridge other(path);
    EXPECT_EQ(other.word(Open, 0).status, 3u) << "already open";
    EXPECT_EQ(other.word(Open, 2).status, 2u) << "no such entry";
    // Purge on a connection with nothing open answers status 1.
    EXPECT_EQ(other.call(Purge, {3, 0, 0, 0}).status, 1u) << "nothing open on this connection";
    EXPECT_EQ(holder.call(Close).status, 0u);
    EXPECT_EQ(other.word(Open, 0).status, 0u) << "closed, it can be opened again";
}

TEST_F(UsbBridge, SerialGetInfoIsAnsweredAt460800Baud8N1Only)
{
    struct Case {
        std::uint32_t baud;
        Bytes characteristics;
        std::size_t answer;
    };
    // Only 460800 baud with characteristics {8, 0, 0} yields the 43-byte answer; the other two
    // settings yield nothing before the read times out.
    const std::vector<Case> cases = {{460800, {8, 0, 0}, 43}, {115200, {8, 0, 0}, 0}, {460800, {8, 2, 0}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        // A new connection per case, so settings from one case do not carry into the next.
        Bridge b(path);
        ASSERT_EQ(b.word(Open, 0).status, 0u);
        EXPECT_EQ(b.word(SetBaudRate, c.baud).status, 0u);
        EXPECT_EQ(b.call(SetDataCharacteristics, c.characteristics).status, 0u);
        EXPECT_EQ(b.call(Write, {'B', 0, 0}).status, 0u);
        const Answer a = b.read(43);
        ASSERT_EQ(a.payload.size(), c.answer);
        if (c.answer > 0) {
            // Bytes 3 to 6 hold the type code set in the fixture.
            EXPECT_EQ(std::string(a.payload.begin() + 3, a.payload.begin() + 7), "USB2");
        }
    }
}

TEST_F(UsbBridge, MpsseCarriesControllerAndModuleBlocks)
{
    Bridge b(path);
    mpsse(b);
    EXPECT_EQ(b.call(Write, {0xAB}).status, 0u);
    // Two bytes are queued: 0xFA and the echoed 0xAB.
    EXPECT_EQ(b.word(GetQueueStatus, 0).payload, (Bytes{2, 0, 0, 0}));
    EXPECT_EQ(b.read(2).payload, (Bytes{0xFA, 0xAB})) << "an invalid opcode is echoed after 0xFA";

    const Bytes identity = block(b, {0x08}, 40);
    ASSERT_EQ(identity.size(), 40u);
    // The controller identity occupies bytes 7 to 16 of the answer.
    EXPECT_EQ(std::string(identity.begin() + 7, identity.begin() + 17), "USBCTL0001");

    const Bytes high = block(b, {0x04, 0, 0, 0, 0, 0x60, 0xE3, 0x16}, 20);
    ASSERT_EQ(high.size(), 20u);
    EXPECT_EQ(high[2], 0);
    EXPECT_EQ(sim->controller(0).busSpeed(), kyraxsim::Speed::High);
    // Byte 2 is the block status: 0 for the accepted setting, 0x18 for this one.
    EXPECT_EQ(block(b, {0x04, 0, 0, 0, 0, 1, 0, 0}, 20)[2], 0x18) << "a bit rate of no bus speed";

    // Ping slot 3 at Low: the unaddressed probe answers with its identity.
    block(b, {0x04, 0, 0, 0, 0, 0x6C, 0xDC, 0x02}, 20);
    // Slot 3 is the fixture probe's ping slot, so that probe is the one to answer.
    const Bytes ping = block(b, {0x03, 3, 0x00, 12, 0x00, ':', 0, 3}, 20);
    ASSERT_EQ(ping.size(), 20u);
    EXPECT_EQ(ping[0], 12);
    EXPECT_EQ(ping[2], 0) << "status";
    EXPECT_EQ(ping[7], ':');
    EXPECT_EQ(std::string(ping.begin() + 8, ping.begin() + 18), "USBPROBE01");
}

TEST_F(UsbBridge, ShortReadAndUnplug)
{
    Bridge b(path);
    mpsse(b);
    kyraxsim::FaultInjector faults = sim->controller(0).faults();
    // Only the next answer is cut to 5 bytes; the queue check below shows the remaining bytes are
    // dropped rather than kept.
    faults.shortReadNext(5);
    EXPECT_EQ(block(b, {0x08}, 40).size(), 5u);
    EXPECT_EQ(b.word(GetQueueStatus, 0).payload, (Bytes{0, 0, 0, 0})) << "the rest is lost";

    faults.unplug(true);
    // While unplugged, a write on an open handle answers status 4.
    EXPECT_EQ(b.call(Write, {0x87}).status, 4u);
    Bridge lister(path);
    // The list reports zero devices and opening entry 0 answers 2, the same as a missing entry.
    EXPECT_EQ(lister.call(List).payload, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(lister.word(Open, 0).status, 2u);

    faults.unplug(false);
    // After replugging, the list and a fresh open work again, but the old handle keeps returning
    // 4.
    EXPECT_EQ(b.call(Write, {0x87}).status, 4u) << "a handle from before the unplug stays dead";
    EXPECT_EQ(u32(lister.call(List).payload, 0), 2u);
    EXPECT_EQ(lister.word(Open, 0).status, 0u);
}

TEST_F(UsbBridge, OversizedRequestClosesTheConnection)
{
    Bridge b(path);
    Bytes frame{Write};
    // A length of 0x7FFFFFFF with no payload following; the simulator closes the socket instead of
    // answering.
    putU32(frame, 0x7FFFFFFF);
    b.c.send(frame);
    // read() sees a zero-length read, which sets peerClosed.
    EXPECT_TRUE(b.c.read(8, 2000ms).empty());
    EXPECT_TRUE(b.c.peerClosed());
}

} // namespace

namespace {

// CRC-16 (reflected polynomial 0xA001) from 1, as the README gives it.
std::uint16_t streamCrc(const Bytes& bytes, std::size_t count)
{
    // Starts at 1 and processes each byte least significant bit first, shifting right and applying
    // 0xA001 when the dropped bit was 1.
    std::uint16_t crc = 1;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The sample count is a little-endian word at bytes 12 and 13.
std::size_t samplesIn(const Bytes& answer) { return answer[12] | answer[13] << 8; }

bool crcHolds(const Bytes& answer, int modules)
{
    // Samples are 3 bytes per module after a 14-byte head: 40 samples of one module end at 134,
    // and the big-endian CRC sits at 134 and 135.
    const std::size_t end = 14 + samplesIn(answer) * static_cast<std::size_t>(modules) * 3;
    if (end + 2 > answer.size())
        return false;
    return streamCrc(answer, end) == (answer[end] << 8 | answer[end + 1]);
}

TEST_F(UsbBridge, DynamicStreamIsPolledPacketByPacketWithNumbersAndCrc)
{
    Bridge b(path);
    mpsse(b);
    kyraxsim::FaultInjector faults = sim->controller(0).faults();
    // Master start: Rate1K, 40 samples, the rate's own interval, one module.
    const Bytes started = block(b, {0x05, 0, 0, 0, 0, 0x01, 0x02, 40, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 20);
    ASSERT_EQ(started.size(), 20u);
    EXPECT_EQ(started[2], 0);
    EXPECT_TRUE(sim->controller(0).dynamicStream().streaming);

    const auto poll = [&](std::uint8_t number) {
        // Poll request: 0x4E, three zero bytes, the packet number, then the CRC of those five
        // bytes, high byte first.
        Bytes request{0x4E, 0, 0, 0, number};
        const std::uint16_t crc = streamCrc(request, 5);
        request.push_back(static_cast<std::uint8_t>(crc >> 8));
        request.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        return block(b, request, 4096);
    };

    std::size_t samples = 0;
    std::uint32_t status = 0;
    // Numbers start at 8 and advance by 8 modulo 64: 8, 16, …, 56, 0, 8.
    std::uint8_t number = 8;
    bool faultsSeen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Stops when the status word at bytes 2 to 5 turns nonzero, or after 5 seconds.
    while (status == 0 && std::chrono::steady_clock::now() < deadline) {
        Bytes answer = poll(number);
        ASSERT_EQ(answer.size(), 4096u);
        ASSERT_TRUE(crcHolds(answer, 1));
        if (!faultsSeen && samplesIn(answer) > 0) {
            // The same number again: the same packet; damaged on request.
            faultsSeen = true;
            // Repeating a number returns the identical packet, which is what makes the fault
            // checks below comparable.
            EXPECT_EQ(poll(number), answer);
            faults.usbCrcErrors(1);
            EXPECT_FALSE(crcHolds(poll(number), 1));
            faults.usbCorruptPackets(1);
            // A corrupted packet reports 0xFFFF as its sample count.
            EXPECT_EQ(samplesIn(poll(number)), 0xFFFFu);
            EXPECT_EQ(poll(number), answer) << "the faults damage the wire, not the packet";
        }
        // Samples are added before the status is read, so the packet that ends the stream still
        // counts toward the 40.
        samples += samplesIn(answer);
        status = u32(answer, 2);
        number = static_cast<std::uint8_t>((number + 8) % 64);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(faultsSeen);
    EXPECT_EQ(status, 0xF2u) << "a complete collection ends with 0xF2";
    EXPECT_EQ(samples, 40u);
    EXPECT_FALSE(sim->controller(0).dynamicStream().streaming);
}

} // namespace
