// Buffered and difference collections seen from a host written with plain
// sockets: set-mode and control broadcasts arm and drive the modules, "2"
// empties a buffer, "F", "O", "H", "D" and "X" run a difference collection.
// Where elapsed time matters, the test compares against the times the
// simulator recorded, and it makes sure time has passed by ordering its
// requests (a broadcast is handled before the answer to the next request).
#include "TestBench.h"

#include <algorithm>
#include <thread>

using namespace simtest;
using rawclient::Connection;
using kyraxsim::ModuleKind;
using kyraxsim::ModuleState;
using kyraxsim::ReadingSource;
using kyraxsim::ReadingStep;

namespace {

enum Slot { BufferedProbe = 0, DiffProbe = 1, LinearEncoder = 2, Dio2 = 3, DigitalInput = 4 };
constexpr std::size_t Trailer = 2;

kyraxsim::Bench collectionBench()
{
    kyraxsim::Bench bench;
    kyraxsim::ControllerSpec eth = controller("eth", kyraxsim::ControllerKind::Ethernet);
    const std::pair<ModuleKind, const char*> modules[] = {{ModuleKind::DP, "BUFPROBE01"},
                                                          {ModuleKind::DP, "DIFPROBE01"},
                                                          {ModuleKind::LE, "ENCODER001"},
                                                          {ModuleKind::DIO2, "DIO2MASTER"},
                                                          {ModuleKind::DIM, "DIGINPUT01"}};
    int address = 1;
    for (const auto& [kind, id] : modules) {
        kyraxsim::ModuleSpec m = module(kind, id, address);
        m.address = address++;
        eth.modules.push_back(m);
    }
    bench.controllers.push_back(eth);
    return bench;
}

std::uint8_t addressOf(Slot slot)
{
    return static_cast<std::uint8_t>(slot + 1);
}

std::vector<ReadingStep> counting(int from, int count)
{
    std::vector<ReadingStep> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back(ReadingStep::counts(from + i));
    }
    return steps;
}

std::int64_t le(const Bytes& b, std::size_t at, std::size_t size)
{
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size; ++i) {
        v |= static_cast<std::uint64_t>(b.at(at + i)) << (8 * i);
    }
    return static_cast<std::int64_t>(v);
}

class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim_.start();
        eth_ = std::make_unique<kyraxsim::ControllerHandle>(sim_.controller("eth"));
        c_ = std::make_unique<Connection>(Connection::tcp("127.0.0.1", eth_->tcpPort()));
        ASSERT_TRUE(c_->ok());
    }

    kyraxsim::ModuleHandle mod(Slot slot) { return eth_->module(slot); }

    Reply setMode(Slot slot, int mode, int value)
    {
        return ask(*c_, 2,
                   {'V', addressOf(slot), static_cast<std::uint8_t>(mode & 0xFF),
                    static_cast<std::uint8_t>(mode >> 8), static_cast<std::uint8_t>(value & 0xFF),
                    static_cast<std::uint8_t>(value >> 8)},
                   Trailer);
    }

    void broadcast(const Bytes& payload) { c_->send(rawclient::broadcastFrame(payload)); }
    void control(int action) { broadcast({'W', 0, static_cast<std::uint8_t>(action)}); }

    // Broadcasts get no answer; the answer to an idle request proves that
    // everything sent before it has been handled.
    void barrier() { ASSERT_EQ(c_->exchange({0x10}, 2 + Trailer), (Bytes{0, 0, '\r', '\n'})); }

    // Lets simulated time pass after a barrier: the module handles whatever
    // comes next at least this much later than what came before.
    static void pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

    Bytes readBuffer(Slot slot)
    {
        c_->send({0x0E, 2, '2', addressOf(slot)});
        const Reply r = readReply(*c_, Trailer);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(r.status, 0);
        return r.data;
    }

    // Reads the buffer the way the host does after a stop: again after data
    // or a full buffer, until it is empty and stopped. Checks every answer's
    // layout and checksum on the way.
    std::vector<std::uint16_t> drain(Slot slot, int* bufferFullAnswers = nullptr)
    {
        std::vector<std::uint16_t> readings;
        for (int guard = 0; guard < 1000; ++guard) {
            const Bytes a = readBuffer(slot);
            if (a == Bytes{'!', 0x16, 0x16}) {
                if (bufferFullAnswers != nullptr) {
                    ++*bufferFullAnswers;
                }
                continue;
            }
            if (a == Bytes{'!', 0x1B, 0x1B}) {
                return readings;
            }
            if (a.size() < 3 || a[0] != '2' || a[1] != a.size() - 2 || a[1] % 2 != 1) {
                ADD_FAILURE() << "unexpected buffer answer of " << a.size() << " bytes";
                return readings;
            }
            std::uint8_t sum = 0;
            for (std::size_t i = 2; i < a.size(); ++i) {
                sum = static_cast<std::uint8_t>(sum + a[i]);
            }
            EXPECT_EQ(sum, 0) << "reading checksum";
            for (std::size_t i = 2; i + 1 < a.size(); i += 2) {
                readings.push_back(static_cast<std::uint16_t>(a[i] | (a[i + 1] << 8)));
            }
        }
        ADD_FAILURE() << "the buffer never reported empty and stopped";
        return readings;
    }

    kyraxsim::Simulator sim_{collectionBench()};
    std::unique_ptr<kyraxsim::ControllerHandle> eth_;
    std::unique_ptr<Connection> c_;
};

}  // namespace

TEST_F(CollectionTest, SampledReadingsComeBackWithTheirChecksumAndRangeMarkers)
{
    mod(BufferedProbe).setReading(ReadingSource::scripted({ReadingStep::counts(0x1234), ReadingStep::counts(0x42),
                                                           ReadingStep::underRange(), ReadingStep::overRange(),
                                                           ReadingStep::moduleError(7), ReadingStep::counts(5)}));
    // Not armed yet: nothing to give and nothing running.
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 0x1B, 0x1B}));
    EXPECT_EQ(setMode(BufferedProbe, 21, 0).data, (Bytes{'V', 0}));

    control(3);
    control(3);
    barrier();
    // While the collection is open an empty read is a count of 0.
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'2', 5, 0x34, 0x12, 0x42, 0x00, 0x78}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'2', 1, 0}));

    for (int i = 0; i < 4; ++i) {
        control(3);
    }
    control(2);
    control(3);  // after the stop: no longer sampled
    barrier();
    // 0x8000 under range, 0xFFFF over range; the scripted module error stands
    // in the buffer where its reading would be.
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'2', 5, 0x00, 0x80, 0xFF, 0xFF, 0x82}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 7, 7}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'2', 3, 5, 0, 0xFB}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 0x1B, 0x1B}));

    const ModuleState s = mod(BufferedProbe).state();
    EXPECT_EQ(s.bufferedMode, ModuleState::BufferedMode::Sample);
    EXPECT_TRUE(s.bufferedStopped);
    EXPECT_EQ(s.bufferedTaken, 6u);
    EXPECT_EQ(s.bufferedHeld, 0u);
    EXPECT_EQ(s.setModes, (std::vector<std::pair<int, int>>{{21, 0}}));
    EXPECT_EQ(s.controlActions, (std::vector<int>{3, 3, 3, 3, 3, 3, 2, 3}));

    control(0);
    barrier();
    EXPECT_EQ(mod(BufferedProbe).state().bufferedMode, ModuleState::BufferedMode::None);
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 0x1B, 0x1B}));
}

TEST_F(CollectionTest, SyncRunTakesOneReadingAtEveryGridPoint)
{
    // KTU 1 (102.4 us) fills several answers in a short run; the buffer is
    // made large enough that nothing is lost even on a slow machine.
    constexpr int Steps = 3000;
    mod(BufferedProbe).setReading(ReadingSource::scripted(counting(0, Steps)));
    mod(BufferedProbe).setBufferCapacity(200000);
    EXPECT_EQ(setMode(BufferedProbe, 11, 1).data, (Bytes{'V', 0}));

    control(1);
    barrier();
    pause(20ms);
    // Reading while the grid runs hands out what has been taken so far.
    const Bytes early = readBuffer(BufferedProbe);
    ASSERT_GE(early.size(), 3u);
    ASSERT_EQ(early[0], '2');
    std::vector<std::uint16_t> readings;
    for (std::size_t i = 2; i + 1 < early.size(); i += 2) {
        readings.push_back(static_cast<std::uint16_t>(early[i] | (early[i + 1] << 8)));
    }
    EXPECT_FALSE(readings.empty());
    pause(40ms);
    control(2);
    control(2);  // the host stops twice; the second changes nothing
    barrier();
    const std::vector<std::uint16_t> rest = drain(BufferedProbe);
    readings.insert(readings.end(), rest.begin(), rest.end());

    const ModuleState s = mod(BufferedProbe).state();
    ASSERT_FALSE(s.syncRunning);
    const auto gridPoints =
        static_cast<std::size_t>((s.syncStop - s.syncStart) / std::chrono::nanoseconds(102400)) + 1;
    EXPECT_GE(gridPoints, 500u);  // at least 60 ms passed between start and stop
    EXPECT_EQ(readings.size(), gridPoints);
    EXPECT_EQ(s.bufferedTaken, gridPoints);
    EXPECT_EQ(s.bufferedDropped, 0u);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        ASSERT_EQ(readings[i], std::min<std::size_t>(i, Steps - 1)) << "reading " << i;
    }

    const auto trace = eth_->trace();
    EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const kyraxsim::TraceEntry& e) {
        return e.note.find("BUFPROBE01: sync grid starts, every 102 us") != std::string::npos;
    }));
}

TEST_F(CollectionTest, OverflowIsReportedOnceBeforeTheDataAndEmptyStopEndsTheRead)
{
    mod(BufferedProbe).setReading(ReadingSource::scripted(counting(10, 100)));
    ASSERT_EQ(sim_.control("buffer eth BUFPROBE01 capacity 5"), "ok\n");
    EXPECT_EQ(setMode(BufferedProbe, 21, 0).data, (Bytes{'V', 0}));
    for (int i = 0; i < 7; ++i) {
        control(3);
    }
    control(2);
    barrier();
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 0x16, 0x16}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'2', 11, 10, 0, 11, 0, 12, 0, 13, 0, 14, 0, 0xC4}));
    EXPECT_EQ(readBuffer(BufferedProbe), (Bytes{'!', 0x1B, 0x1B}));
    ModuleState s = mod(BufferedProbe).state();
    EXPECT_TRUE(s.bufferOverflowed);
    EXPECT_EQ(s.bufferedTaken, 5u);
    EXPECT_EQ(s.bufferedDropped, 2u);

    // Arming again starts an empty buffer; a forced overflow is reported the same way.
    EXPECT_EQ(setMode(BufferedProbe, 21, 0).data, (Bytes{'V', 0}));
    control(3);
    control(2);
    barrier();
    ASSERT_EQ(sim_.control("buffer eth 0 overflow"), "ok\n");
    int fullAnswers = 0;
    EXPECT_EQ(drain(BufferedProbe, &fullAnswers), (std::vector<std::uint16_t>{17}));
    EXPECT_EQ(fullAnswers, 1);
}

TEST_F(CollectionTest, SyncGridBeyondTheCapacityLosesTheLaterReadings)
{
    mod(BufferedProbe).setReading(ReadingSource::scripted(counting(0, 100)));
    mod(BufferedProbe).setBufferCapacity(3);
    EXPECT_EQ(setMode(BufferedProbe, 11, 40).data, (Bytes{'V', 0}));
    control(1);
    barrier();
    pause(30ms);  // more than seven grid points of 4096 us
    control(2);
    barrier();
    int fullAnswers = 0;
    EXPECT_EQ(drain(BufferedProbe, &fullAnswers), (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(fullAnswers, 1);
    const ModuleState s = mod(BufferedProbe).state();
    const auto gridPoints =
        static_cast<std::uint64_t>((s.syncStop - s.syncStart) / (40 * std::chrono::nanoseconds(102400))) + 1;
    EXPECT_EQ(s.bufferedTaken + s.bufferedDropped, gridPoints);
    EXPECT_EQ(s.ktus, 40);
}

TEST_F(CollectionTest, BufferedSetModesByKind)
{
    struct Case {
        const char* what;
        Slot slot;
        int mode;
        int value;
        Bytes answer;
    };
    const Case cases[] = {
        {"probe: sync", BufferedProbe, 11, 40, {'V', 0}},
        {"probe: sync needs an interval", BufferedProbe, 11, 0, {'!', 0x3F}},
        {"digital I/O: sample", Dio2, 21, 0, {'V', 0}},
        {"encoder: no buffer", LinearEncoder, 11, 40, {'!', 0x40}},
        {"digital input: no buffer", DigitalInput, 21, 0, {'!', 0x40}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        EXPECT_EQ(setMode(tc.slot, tc.mode, tc.value).data, tc.answer);
    }
    EXPECT_EQ(readBuffer(LinearEncoder), (Bytes{'!', 0x03}));

    // The buffered master: TxSample, then 75 with value 5; 0 returns to normal.
    EXPECT_EQ(setMode(Dio2, 77, 3).data, (Bytes{'V', 0}));
    EXPECT_EQ(setMode(Dio2, 75, 5).data, (Bytes{'V', 0}));
    ModuleState s = mod(Dio2).state();
    EXPECT_EQ(s.txSample, 3);
    EXPECT_TRUE(s.bufferedMaster);
    EXPECT_EQ(setMode(Dio2, 0, 0).data, (Bytes{'V', 0}));
    s = mod(Dio2).state();
    EXPECT_FALSE(s.bufferedMaster);
    EXPECT_EQ(s.bufferedMode, ModuleState::BufferedMode::None);
    // A probe takes 75 as a plain setting and is no master.
    EXPECT_EQ(setMode(BufferedProbe, 75, 5).data, (Bytes{'V', 0}));
    EXPECT_FALSE(mod(BufferedProbe).state().bufferedMaster);

    const std::string state = sim_.control("state eth 0");
    EXPECT_NE(state.find("buffered sync\nktus 40\n"), std::string::npos) << state;
    EXPECT_NE(state.find("buffer-capacity 4096\n"), std::string::npos) << state;
}

// The 16-bit raw fields keep 0x8000 and 0xFFFF for the range conditions, so a
// reading of -1 (0xFFFF as a plain 16-bit value) must not come out as over
// range, in the buffer or in a difference record.
TEST_F(CollectionTest, AReadingOfMinusOneIsNotTakenForTheOverRangeMarker)
{
    mod(BufferedProbe).setReading(ReadingSource::scripted(
        {ReadingStep::counts(-1), ReadingStep::counts(-2), ReadingStep::counts(-40000), ReadingStep::counts(1)}));
    EXPECT_EQ(setMode(BufferedProbe, 21, 0).data, (Bytes{'V', 0}));
    for (int i = 0; i < 4; ++i) {
        control(3);
    }
    control(2);
    barrier();
    EXPECT_EQ(drain(BufferedProbe), (std::vector<std::uint16_t>{0x0000, 0xFFFE, 0x8001, 0x0001}));

    mod(DiffProbe).setReading(ReadingSource::scripted({ReadingStep::counts(-1)}));
    EXPECT_EQ(ask(*c_, 2, {'F', addressOf(DiffProbe)}, Trailer).data, (Bytes{'F', 0}));
    broadcast({'O', 0});
    barrier();
    pause(2ms);
    broadcast({'H', 0});
    barrier();
    const Bytes d = ask(*c_, 13, {'D', addressOf(DiffProbe)}, Trailer).data;
    ASSERT_EQ(d.size(), 13u);
    EXPECT_EQ(le(d, 1, 2), 0);  // minimum
    EXPECT_EQ(le(d, 3, 2), 0);  // maximum
}


namespace {

// What a module's difference record must hold after `count` grid readings of
// a non-looping script (its last step repeats).
struct Expected {
    std::int64_t min = 0, max = 0, sum = 0;
    std::uint64_t summed = 0;
    bool under = false, over = false;
};

Expected expectedOver(const std::vector<ReadingStep>& script, std::uint64_t count)
{
    Expected e;
    for (std::uint64_t i = 0; i < count; ++i) {
        const ReadingStep& step = script[std::min<std::size_t>(i, script.size() - 1)];
        if (step.kind == ReadingStep::Kind::UnderRange) {
            e.under = true;
        } else if (step.kind == ReadingStep::Kind::OverRange) {
            e.over = true;
        } else {
            e.min = e.summed == 0 ? step.value : std::min<std::int64_t>(e.min, step.value);
            e.max = e.summed == 0 ? step.value : std::max<std::int64_t>(e.max, step.value);
            e.sum += step.value;
            ++e.summed;
        }
    }
    return e;
}

}  // namespace

TEST_F(CollectionTest, DifferenceRecordsHoldMinMaxSumAndCount)
{
    const std::vector<ReadingStep> probeScript = {ReadingStep::counts(100), ReadingStep::counts(50),
                                                  ReadingStep::underRange(), ReadingStep::counts(300),
                                                  ReadingStep::overRange(), ReadingStep::counts(200)};
    const std::vector<ReadingStep> encoderScript = {ReadingStep::counts(-70000), ReadingStep::counts(5),
                                                    ReadingStep::counts(90000), ReadingStep::counts(12)};
    const std::vector<ReadingStep> plainScript = {ReadingStep::counts(4000), ReadingStep::counts(4100)};
    mod(DiffProbe).setReading(ReadingSource::scripted(probeScript));
    mod(LinearEncoder).setReading(ReadingSource::scripted(encoderScript));
    mod(BufferedProbe).setReading(ReadingSource::scripted(plainScript));

    for (Slot slot : {DiffProbe, LinearEncoder, BufferedProbe}) {
        EXPECT_EQ(ask(*c_, 2, {'F', addressOf(slot)}, Trailer).data, (Bytes{'F', 0}));
    }
    broadcast({'O', 0});
    barrier();
    pause(15ms);  // the grid takes a reading every millisecond
    broadcast({'H', 0});
    barrier();

    for (Slot slot : {DiffProbe, BufferedProbe}) {
        SCOPED_TRACE(slot);
        const ModuleState s = mod(slot).state();
        ASSERT_EQ(s.difference, ModuleState::DifferencePhase::Stopped);
        const auto gridPoints =
            static_cast<std::uint64_t>((s.differenceStop - s.differenceStart) / std::chrono::milliseconds(1)) + 1;
        EXPECT_EQ(s.differenceReadings, gridPoints);
        ASSERT_GE(gridPoints, 16u);
        const Expected e = expectedOver(slot == DiffProbe ? probeScript : plainScript, gridPoints);

        const Bytes d = ask(*c_, 13, {'D', addressOf(slot)}, Trailer).data;
        ASSERT_EQ(d.size(), 13u);
        EXPECT_EQ(d[0], 'D');
        EXPECT_EQ(le(d, 1, 2), e.under ? 0x8000 : e.min);
        EXPECT_EQ(le(d, 3, 2), e.over ? 0xFFFF : e.max);
        EXPECT_EQ(le(d, 5, 5), e.sum);
        EXPECT_EQ(static_cast<std::uint64_t>(le(d, 10, 3)), e.summed);
        // Reading again gives the same record.
        EXPECT_EQ(ask(*c_, 13, {'D', addressOf(slot)}, Trailer).data, d);
    }
    // The range markers really are in the probe's record, the plain one has none.
    EXPECT_EQ(ask(*c_, 13, {'D', addressOf(DiffProbe)}, Trailer).data.at(2), 0x80);
    EXPECT_EQ(ask(*c_, 13, {'D', addressOf(BufferedProbe)}, Trailer).data.at(1), 0xA0);  // 4000 = 0x0FA0

    const Bytes x = ask(*c_, 9, {'X', addressOf(LinearEncoder)}, Trailer).data;
    ASSERT_EQ(x.size(), 9u);
    EXPECT_EQ(x[0], 'X');
    EXPECT_EQ(static_cast<std::int32_t>(le(x, 1, 4)), -70000);
    EXPECT_EQ(static_cast<std::int32_t>(le(x, 5, 4)), 90000);
}

TEST_F(CollectionTest, DifferenceOutOfRangeOrModuleErrorsRefuseTheRecord)
{
    struct Case {
        const char* what;
        Slot slot;
        ReadingStep bad;
        std::uint8_t command;
        std::size_t replyLength;
        std::uint8_t refusal;
    };
    const Case cases[] = {
        {"encoder under range", LinearEncoder, ReadingStep::underRange(), 'X', 9, 0x12},
        {"encoder over range", LinearEncoder, ReadingStep::overRange(), 'X', 9, 0x13},
        {"probe module error", DiffProbe, ReadingStep::moduleError(0x31), 'D', 13, 0x31},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        mod(tc.slot).setReading(ReadingSource::scripted({ReadingStep::counts(1), tc.bad, ReadingStep::counts(2)}));
        EXPECT_EQ(ask(*c_, 2, {'F', addressOf(tc.slot)}, Trailer).data, (Bytes{'F', 0}));
        broadcast({'O', 0});
        barrier();
        pause(3ms);
        broadcast({'H', 0});
        barrier();
        EXPECT_EQ(ask(*c_, tc.replyLength, {tc.command, addressOf(tc.slot)}, Trailer).data,
                  (Bytes{'!', tc.refusal}));
    }
}

TEST_F(CollectionTest, DifferenceRefusals)
{
    const auto diff = [&](std::uint8_t command, Slot slot) {
        const std::size_t length = command == 'D' ? 13 : command == 'X' ? 9 : 2;
        return ask(*c_, length, {command, addressOf(slot)}, Trailer).data;
    };
    EXPECT_EQ(diff('D', DiffProbe), (Bytes{'!', 0x21})) << "not armed";
    EXPECT_EQ(diff('X', LinearEncoder), (Bytes{'!', 0x21})) << "not armed";
    EXPECT_EQ(diff('F', DigitalInput), (Bytes{'!', 0x23})) << "kind without difference";
    EXPECT_EQ(diff('D', DigitalInput), (Bytes{'!', 0x23})) << "kind without difference";
    EXPECT_EQ(diff('X', DiffProbe), (Bytes{'!', 0x23})) << "a probe keeps the first record";
    EXPECT_EQ(diff('D', LinearEncoder), (Bytes{'!', 0x23})) << "an encoder keeps the second record";

    EXPECT_EQ(setMode(BufferedProbe, 51, 16).data, (Bytes{'V', 0}));
    EXPECT_EQ(diff('F', BufferedProbe), (Bytes{'!', 0x27})) << "probe at 16 bits";

    EXPECT_EQ(diff('F', DiffProbe), (Bytes{'F', 0}));
    EXPECT_EQ(diff('D', DiffProbe), (Bytes{'!', 0x22})) << "armed, not started";
    EXPECT_EQ(mod(DiffProbe).state().difference, ModuleState::DifferencePhase::Armed);
    broadcast({'O', 0});
    barrier();
    EXPECT_EQ(diff('D', DiffProbe), (Bytes{'!', 0x26})) << "running";
    EXPECT_EQ(diff('F', DiffProbe), (Bytes{'!', 0x26})) << "arming while running";
    // A module that was not armed does not take part in the run.
    EXPECT_EQ(diff('X', LinearEncoder), (Bytes{'!', 0x21}));
    broadcast({'H', 0});
    barrier();
    EXPECT_EQ(diff('D', DiffProbe).at(0), 'D');

    // A bus reset forgets the collection.
    broadcast({'R', 0});
    barrier();
    mod(DiffProbe).setAddress(addressOf(DiffProbe));
    EXPECT_EQ(diff('D', DiffProbe), (Bytes{'!', 0x21}));
}

// Each kind takes part in the collections a host would let it join: buffered
// collections are for third-generation probe kinds (air gauges, analogue
// inputs and lasers included) and digital I/O modules, paced by an encoder
// interface module or a DIO2 of that generation; the probe kinds keep the
// first difference record and the linear encoder the second, whatever their
// generation; every other kind refuses both collections.
TEST(CollectionCapabilities, EachKindAndGenerationAcceptsWhatAHostWouldUse)
{
    struct Case {
        const char* what;
        ModuleKind kind;
        int firmware;          // -1: the kind's own
        bool oldText;          // an old-format information text
        bool answersGetInfo;
        bool buffers;
        Bytes differenceArm;   // the answer to "F"
        bool master;
    };
    const Bytes armed{'F', 0};
    const Bytes noDifference{'!', 0x23};
    const Case cases[] = {
        {"probe", ModuleKind::DP, -1, false, true, true, armed, false},
        {"second-generation probe", ModuleKind::DP, 120, false, true, false, armed, false},
        {"probe with an old-format text", ModuleKind::DP, 150, true, true, false, armed, false},
        {"first-generation probe", ModuleKind::DP, -1, false, false, false, armed, false},
        {"air gauge", ModuleKind::AGM, -1, false, true, true, armed, false},
        {"analogue input", ModuleKind::AIM, -1, false, true, true, armed, false},
        {"laser", ModuleKind::LT, -1, false, true, true, armed, false},
        {"laser head", ModuleKind::LTH, -1, false, true, true, armed, false},
        {"laser with rates", ModuleKind::LTA, -1, false, true, true, armed, false},
        {"linear encoder", ModuleKind::LE, -1, false, true, false, armed, false},
        {"encoder interface", ModuleKind::EIM, -1, false, true, false, noDifference, true},
        {"second-generation encoder interface", ModuleKind::EIM, 120, false, true, false, noDifference, false},
        {"linear encoder interface", ModuleKind::LEIM, -1, false, true, false, noDifference, false},
        {"digital I/O, second generation by default", ModuleKind::DIOM, -1, false, true, false, noDifference, false},
        {"third-generation digital I/O", ModuleKind::DIOM, 150, false, true, true, noDifference, false},
        {"DIO2", ModuleKind::DIO2, -1, false, true, true, noDifference, true},
        {"second-generation DIO2", ModuleKind::DIO2, 120, false, true, false, noDifference, false},
        {"digital input", ModuleKind::DIM, -1, false, true, false, noDifference, false},
        {"wireless connection", ModuleKind::WCM, -1, false, true, false, noDifference, false},
    };
    kyraxsim::Bench bench;
    kyraxsim::ControllerSpec eth = controller("eth", kyraxsim::ControllerKind::Ethernet);
    int address = 1;
    for (const Case& tc : cases) {
        kyraxsim::ModuleSpec m = module(tc.kind, "KIND" + std::to_string(100000 + address), address % 32);
        m.address = address++;
        m.firmwareVersion = tc.firmware;
        m.answersGetInfo = tc.answersGetInfo;
        if (tc.oldText) {
            kyraxsim::InfoFields old;
            old.newFormat = false;
            m.info = old;
        }
        eth.modules.push_back(m);
    }
    bench.controllers.push_back(eth);
    kyraxsim::Simulator sim(bench);
    sim.start();
    auto ctl = sim.controller("eth");
    Connection c = Connection::tcp("127.0.0.1", ctl.tcpPort());
    ASSERT_TRUE(c.ok());
    const auto setMode = [&](std::uint8_t addr, int mode, int value) {
        return ask(c, 2, {'V', addr, static_cast<std::uint8_t>(mode), 0, static_cast<std::uint8_t>(value), 0}, Trailer)
            .data;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& tc = cases[i];
        SCOPED_TRACE(tc.what);
        const auto addr = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(setMode(addr, 11, 40), tc.buffers ? (Bytes{'V', 0}) : (Bytes{'!', 0x40}));
        EXPECT_EQ(setMode(addr, 21, 0), tc.buffers ? (Bytes{'V', 0}) : (Bytes{'!', 0x40}));
        c.send({0x0E, 2, '2', addr});
        const Bytes read = readReply(c, Trailer).data;
        if (tc.buffers) {
            EXPECT_EQ(read, (Bytes{'2', 1, 0})) << "an armed, empty buffer";
        } else {
            EXPECT_EQ(read, (Bytes{'!', 0x03}));
        }
        setMode(addr, 75, 5);
        EXPECT_EQ(ctl.module(i).state().bufferedMaster, tc.master);
        EXPECT_EQ(setMode(addr, 0, 0), (Bytes{'V', 0}));
        EXPECT_EQ(ask(c, 2, {'F', addr}, Trailer).data, tc.differenceArm);
    }
}
