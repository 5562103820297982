// The USB controller's polled dynamic stream, end to end against the
// simulator's bridge: the poll blocks with and without packet numbers and
// CRC, damaged packets polled again, a packet that stays damaged ending the
// collection with 243, packet numbers running on from one collection to the
// next, and a bridge lost mid-collection. The modules number their readings,
// so every collection shows whether anything was lost or repeated.
#include "CerrCapture.h"
#include "DynamicStreamSupport.h"

#include "KyraxModule.h"
#include "NetworkConfiguration.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using KyraxLibraryTests::CerrCapture;

namespace {

constexpr int CorruptPacket = 243;
constexpr int Timeout = 255;

kyraxsim::ControllerSpec usbStreaming(const std::string& firmware)
{
    kyraxsim::ControllerSpec c = streamingController(4, "usb", kyraxsim::ControllerKind::Usb);
    c.version = firmware;
    return c;
}

// Connected, its modules found, at High: the speed Rate4K needs.
std::unique_ptr<SimulatedNetwork> streamingNetwork(const std::string& firmware)
{
    auto sim = std::make_unique<SimulatedNetwork>(usbStreaming(firmware));
    sim->findModules();
    sim->network->setNetSpeed(eNetSpeed::High);
    return sim;
}

// CRC-16 (reflected polynomial 0xA001) bit by bit, from 1: the check the poll
// block carries over its first five bytes.
std::uint16_t crc16(const unsigned char* bytes, std::size_t count)
{
    std::uint16_t crc = 1;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

// The poll blocks the controller received, in order.
std::vector<Bytes> polls(const kyraxsim::ControllerHandle& controller)
{
    std::vector<Bytes> found;
    for (const kyraxsim::TraceEntry& entry : controller.trace())
        if (entry.direction == kyraxsim::TraceEntry::Direction::Received && entry.note == "usb dynamic poll")
            found.push_back(entry.bytes);
    return found;
}

std::vector<int> pollNumbers(const kyraxsim::ControllerHandle& controller)
{
    std::vector<int> numbers;
    for (const Bytes& poll : polls(controller))
        numbers.push_back(poll[4]);
    return numbers;
}

// How often a packet was polled for again: a number repeated at once.
int repolls(const std::vector<int>& numbers)
{
    int count = 0;
    for (std::size_t i = 1; i < numbers.size(); ++i)
        count += numbers[i] == numbers[i - 1];
    return count;
}

// Each number is the one after the one before (8, 16, ..., 56, 0, 8, ...),
// except where a packet was polled for again and at `boundary`, the first
// poll of a second collection.
void expectSuccessiveNumbers(const std::vector<int>& numbers, std::size_t boundary = 0)
{
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] && numbers[i] != (numbers[i - 1] + 8) % 64 && i != boundary) {
            ADD_FAILURE() << "poll " << i << " has number " << numbers[i] << " after " << numbers[i - 1];
            return;
        }
}

const Collection FixedSize{eDynamicRate::Rate4K, 4, 0, 600};
const Collection UntilStopped{eDynamicRate::Rate4K, 4, 0, 0};

TEST(UsbDynamicPolls, FirmwareFrom118NumbersItsPollsAndChecksCrc)
{
    struct Case {
        const char* firmware;
        unsigned char pollCode;
        bool numbered;
    };
    for (const Case& c : {Case{"V1.17", 0x0E, false}, Case{"V1.18", 0x4E, true}}) {
        SCOPED_TRACE(c.firmware);
        const auto network = streamingNetwork(c.firmware);
        SimulatedNetwork& sim = *network;
        ASSERT_TRUE(sim.network->DynamicCapable());
        EXPECT_EQ(sim.network->Configuration()->StreamCrc, c.numbered);
        KyraxDynamic& dynamic = *sim.network->Dynamic();
        prepare(dynamic, FixedSize);
        dynamic.StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic));
        EXPECT_EQ(dynamic.DynamicData()->ReadingCount(), FixedSize.size);
        expectSequence(*dynamic.DynamicData());
        EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), 0);

        const std::vector<Bytes> sent = polls(sim.controller());
        ASSERT_FALSE(sent.empty());
        for (const Bytes& poll : sent) {
            ASSERT_EQ(poll.size(), 20u);
            EXPECT_EQ(poll[0], c.pollCode);
            const std::uint16_t crc = crc16(poll.data(), 5);
            EXPECT_EQ(poll[5], crc >> 8);
            EXPECT_EQ(poll[6], crc & 0xFF);
            EXPECT_TRUE(std::all_of(poll.begin() + 7, poll.end(), [](unsigned char b) { return b == 0; }));
        }
        const std::vector<int> numbers = pollNumbers(sim.controller());
        if (c.numbered) {
            EXPECT_EQ(numbers.front(), 8) << "the first packet number after connecting";
            expectSuccessiveNumbers(numbers);
            EXPECT_EQ(repolls(numbers), 0);
        } else {
            EXPECT_TRUE(std::all_of(numbers.begin(), numbers.end(), [](int n) { return n == 0; }));
        }
    }
}

TEST(UsbDynamicPolls, WithoutCrcACorruptPacketEndsTheCollectionAtOnce)
{
    const auto network = streamingNetwork("V1.17");
    SimulatedNetwork& sim = *network;
    KyraxDynamic& dynamic = *sim.network->Dynamic();
    sim.controller().faults().usbCorruptPackets(1);
    prepare(dynamic, UntilStopped);
    dynamic.StartDynamic();
    ASSERT_TRUE(waitComplete(dynamic));
    EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), CorruptPacket);
    EXPECT_EQ(sim.network->Configuration()->DynamicError, CorruptPacket);
    EXPECT_EQ(polls(sim.controller()).size(), 1u) << "nothing polled again without a CRC";
}

// Tests that share one firmware-1.18 network: bringing a controller up takes
// seconds. Each leaves its collection complete.
class UsbCrcStream : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        shared = new SimulatedNetwork(usbStreaming("V1.18"));
        shared->findModules();
        shared->network->setNetSpeed(eNetSpeed::High);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override
    {
        controller().faults().clear();
        controller().faults().usbCrcErrorEveryPoll(false);
        controller().clearTrace();
    }

    static kyraxsim::ControllerHandle controller() { return shared->controller(); }
    static KyraxDynamic& dynamic() { return *shared->network->Dynamic(); }

    static void collect(const Collection& c)
    {
        prepare(dynamic(), c);
        dynamic().StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic()));
    }

    static inline SimulatedNetwork* shared = nullptr;
};

TEST_F(UsbCrcStream, DamagedPacketIsPolledAgainAndNothingIsLost)
{
    struct Case {
        const char* name;
        std::function<void(kyraxsim::FaultInjector&)> inject;
        int repolls;
    };
    const std::vector<Case> cases = {
        {"a wrong CRC", [](kyraxsim::FaultInjector& f) { f.usbCrcErrors(1); }, 1},
        {"an impossible sample count", [](kyraxsim::FaultInjector& f) { f.usbCorruptPackets(1); }, 1},
        {"two damaged answers in a row", [](kyraxsim::FaultInjector& f) { f.usbCrcErrors(2); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().clearTrace();
        kyraxsim::FaultInjector faults = controller().faults();
        c.inject(faults);
        collect(FixedSize);
        EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), FixedSize.size);
        expectSequence(*dynamic().DynamicData());
        EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), 0);
        const std::vector<int> numbers = pollNumbers(controller());
        EXPECT_EQ(repolls(numbers), c.repolls);
        expectSuccessiveNumbers(numbers);
    }
}

TEST_F(UsbCrcStream, PacketThatStaysDamagedEndsTheCollectionWith243)
{
    struct Case {
        const char* name;
        std::function<void(kyraxsim::FaultInjector&)> inject;
    };
    const std::vector<Case> cases = {
        {"three wrong CRCs", [](kyraxsim::FaultInjector& f) { f.usbCrcErrors(3); }},
        {"three impossible sample counts", [](kyraxsim::FaultInjector& f) { f.usbCorruptPackets(3); }},
        {"a wrong CRC on every poll", [](kyraxsim::FaultInjector& f) { f.usbCrcErrorEveryPoll(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller().clearTrace();
        kyraxsim::FaultInjector faults = controller().faults();
        c.inject(faults);
        collect(UntilStopped);
        EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), CorruptPacket);
        EXPECT_EQ(shared->network->Configuration()->DynamicError, CorruptPacket);
        EXPECT_EQ(repolls(pollNumbers(controller())), 2) << "two re-polls per collection, then it gives up";
        faults.usbCrcErrorEveryPoll(false);

        // The next collection starts with its two re-polls again.
        faults.usbCrcErrors(2);
        collect(FixedSize);
        EXPECT_EQ(dynamic().DynamicData()->ReadingCount(), FixedSize.size);
        expectSequence(*dynamic().DynamicData());
        EXPECT_EQ(dynamic().DynamicData()->CollectionStatus(), 0);
    }
}

TEST_F(UsbCrcStream, PacketNumbersRunOnFromOneCollectionToTheNext)
{
    collect(FixedSize);
    const std::size_t first = pollNumbers(controller()).size();
    collect(Collection{eDynamicRate::Rate2K, 2, 0, 300});
    const std::vector<int> numbers = pollNumbers(controller());
    ASSERT_GT(numbers.size(), first);
    ASSERT_GT(first, 0u);
    // The counter is not reset by a new collection. The final packet of the
    // collection that ended moved the number on as every accepted packet
    // does, and the start of the next one takes the number after that.
    EXPECT_EQ(numbers[first], (numbers[first - 1] + 16) % 64);
    expectSuccessiveNumbers(numbers, first);
    EXPECT_EQ(repolls(numbers), 0);
    expectSequence(*dynamic().DynamicData());
}

// A bridge lost mid-collection ends the collection with Timeout, which the
// caller reads from the collection; stopping returns, and the network
// connects again once the bridge is back.
TEST(UsbDynamicLoss, BridgeLostMidCollectionEndsItWithAStatusAndTheNetworkRecovers)
{
    struct Case {
        const char* name;
        bool unplug; // else one poll answer cut short
    };
    for (const Case& c : {Case{"unplugged", true}, Case{"short read", false}}) {
        SCOPED_TRACE(c.name);
        const auto network = streamingNetwork("V1.18");
        SimulatedNetwork& sim = *network;
        KyraxDynamic& dynamic = *sim.network->Dynamic();
        prepare(dynamic, UntilStopped);
        CerrCapture cerr;
        dynamic.StartDynamic();
        ASSERT_TRUE(waitUntil([&] { return dynamic.DynamicData()->ReadingCount() > 0; }));
        if (c.unplug)
            sim.controller().faults().unplug(true);
        else
            sim.controller().faults().shortReadNext(100);
        ASSERT_TRUE(waitComplete(dynamic));
        dynamic.StopDynamic();
        EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), Timeout);
        EXPECT_EQ(sim.network->Configuration()->DynamicError, Timeout);
        EXPECT_NE(cerr.text().find("USBIM Connection Lost"), std::string::npos) << cerr.text();
        expectSequence(*dynamic.DynamicData());

        sim.network->Disconnect();
        sim.controller().faults().unplug(false);
        sim.network->Connect();
        ASSERT_TRUE(sim.network->IsConnected());
        sim.findModules();
        sim.network->setNetSpeed(eNetSpeed::High);
        prepare(dynamic, FixedSize);
        dynamic.StartDynamic();
        ASSERT_TRUE(waitComplete(dynamic));
        EXPECT_EQ(dynamic.DynamicData()->ReadingCount(), FixedSize.size);
        expectSequence(*dynamic.DynamicData());
        EXPECT_EQ(dynamic.DynamicData()->CollectionStatus(), 0);
    }
}

} // namespace
