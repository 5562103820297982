// The laser kinds without a device: the beam switch, the measuring rates by
// variant, and the laser head's frames through the pipe byte by byte, with
// their checksum and the three attempts every head operation makes.
#include "ConfigMemoryBus.h"
#include "Refusals.h"
#include "StandaloneModule.h"

#include "KyraxLaserHead.h"
#include "KyraxModuleLT.h"
#include "KyraxModuleLTA.h"
#include "KyraxModuleLTH.h"
#include "KyraxModuleStatus.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

// The head's side of the pipe: each pipe send is taken (or refused while
// `refuseSends` lasts), each pipe receive gives the next of `answers`.
class PipeBus : public FakeBus {
public:
    // NoAnswer makes the pipe receive give an empty reply. BadBlockChecksum builds a normal block
    // but flips the low bit of its checksum, so the block is off by one.
    enum class Fault { None, NoAnswer, BadBlockChecksum };
    struct PipeAnswer {
        Bytes head;  // the head's bytes, at most 32
        Fault fault = Fault::None;
    };
    // Answers are taken front first, one for each '.' receive. Once the queue is empty, a receive
    // gets an empty reply, just as with NoAnswer.
    std::deque<PipeAnswer> answers;
    // Counts down by one for each '-' send it refuses. A refused send is answered with '!' and
    // code 0x3F.
    int refuseSends = 0;

    // The frames handed to the pipe, in order.
    std::vector<Bytes> frames() const
    {
        // Only '-' packets carry frames. The frame length is byte 2 and the frame starts at byte
        // 3. Refused sends are listed too, so the size of this list counts attempts.
        std::vector<Bytes> out;
        for (const Bytes& p : sent)
            if (p[0] == '-')
                out.emplace_back(p.begin() + 3, p.begin() + 3 + p[2]);
        return out;
    }

    // The reply depends on the letter of the last packet sent: '-' is a pipe send, '.' is a pipe
    // receive, and any other letter goes to the plain FakeBus answers.
    KyraxLibrary::ModuleCommandReply ReadReply(KyraxLibrary::NetworkConfiguration* config, unsigned char echo,
                                               bool shortHeader) override
    {
        const Bytes& p = sent.back();
        if (p[0] == '-') {
            if (refuseSends > 0) {
                --refuseSends;
                return reply({'!', 0x3F});
            }
            return reply({'-', 0});
        }
        if (p[0] != '.')
            return FakeBus::ReadReply(config, echo, shortHeader);
        if (answers.empty())
            return {};
        const PipeAnswer next = answers.front();
        answers.pop_front();
        if (next.fault == Fault::NoAnswer)
            return {};
        // A receive block is always 36 bytes: '.', the head length, 32 bytes of head data padded
        // with zeros, and a 16-bit little-endian checksum.
        Bytes a(36, 0);
        a[0] = '.';
        a[1] = (unsigned char)next.head.size();
        std::copy(next.head.begin(), next.head.end(), a.begin() + 2);
        unsigned sum = 0;
        for (int i = 0; i < 34; ++i)
            sum += a[i];
        // The checksum is the two's complement of the 16-bit sum of bytes 0 to 33, so those bytes
        // plus the checksum sum to 0 modulo 0x10000. For an empty head the sum is 0x2E, the check
        // is 0xFFD2, and the block ends D2 FF.
        unsigned check = (0x10000 - (sum & 0xFFFF)) & 0xFFFF;
        if (next.fault == Fault::BadBlockChecksum)
            check ^= 1;
        a[34] = (unsigned char)(check & 0xFF);
        a[35] = (unsigned char)(check >> 8);
        return reply(a);
    }

private:
    // Every reply built here has status 0 and a Length equal to its data size.
    static KyraxLibrary::ModuleCommandReply reply(Bytes data)
    {
        KyraxLibrary::ModuleCommandReply r;
        r.Status = 0;
        r.Data = std::move(data);
        r.Length = std::uint32_t(r.Data.size());
        return r;
    }
};

// A head answer: 7E F0, the command and parameter echoed, the value, and the
// checksum (made wrong on request).
Bytes headAnswer(unsigned char command, unsigned char parameter, const Bytes& value, bool wrongChecksum = false)
{
    // The checksum skips the 0x7E start byte and covers the rest. For 7E F0 81 04 with value 04
    // the sum is 0x179, which truncates to 0x79 and inverts to 0x86.
    Bytes a{0x7E, 0xF0, command, parameter};
    a.insert(a.end(), value.begin(), value.end());
    unsigned char sum = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        sum = (unsigned char)(sum + a[i]);
    a.push_back((unsigned char)(~sum ^ (wrongChecksum ? 0x01 : 0x00)));
    return a;
}

// Pads with spaces to 14 bytes. resize would cut a longer string to 14.
Bytes text14(const std::string& s)
{
    Bytes b(s.begin(), s.end());
    b.resize(14, ' ');
    return b;
}

class LaserHead : public ::testing::Test {
protected:
    // config.Transport owns the PipeBus, and the fixture keeps only a raw pointer to it. That
    // pointer is valid for as long as config holds the transport. Both head waits are set to zero
    // milliseconds.
    LaserHead()
    {
        auto owned = std::make_unique<PipeBus>();
        bus = owned.get();
        config.Transport = std::move(owned);
        head = moduleOn<KyraxModuleLTH>(config);
        head->setHeadWaits(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    NetworkConfiguration config;
    PipeBus* bus = nullptr;
    std::unique_ptr<KyraxModuleLTH> head;
};

TEST(MtiCheckSum, IsTheInvertedSumBetweenStartAndChecksum)
{
    // The checksum counts bytes 1 through size-2, then inverts the low byte. For 7E F0 81 04 _ the
    // sum is F0+81+04 = 0x175, so 0x75 inverts to 0x8A. With two or fewer bytes nothing is summed,
    // which gives 0xFF.
    const std::pair<Bytes, unsigned char> cases[] = {
        {{0x7E, 0xF0, 0x81, 0x04, 0}, 0x8A},
        {{0x7E, 0xF0, 0x81, 0x0B, 0}, 0x83},
        {{0x7E, 0xF0, 0x81, 0x14, 0}, 0x7A},
        {{0x7E, 0xF0, 0x81, 0x15, 0}, 0x79},
        {{0x7E, 0xF0, 0x81, 0x16, 0}, 0x78},
        {{0x7E, 0xF0, 0x83, 0x0B, 0x2C, 0x01, 0}, 0x54},
        // the start byte and the last byte do not count
        {{0xFF, 0x01, 0xFF}, 0xFE},
        {{0x7E, 0x55}, 0xFF},
        {{0x7E}, 0xFF},
        {{}, 0xFF},
    };
    for (const auto& [frame, sum] : cases)
        EXPECT_EQ(MtiCheckSum(frame.data(), int(frame.size())), sum) << frame.size();
}

TEST_F(LaserHead, QueriesSendTheirFrameAndDecodeTheAnswer)
{
    struct Case {
        Bytes frame;
        Bytes value;
        std::function<std::string(KyraxModuleLTH&)> ask;
        std::string expected;
    };
    // The model text is trimmed of its leading and padding spaces. Each firmware byte prints as
    // two hex nibbles, so 0xAF gives "A.F". The cut time is little-endian: 10 27 is 0x2710, which
    // is 10000.
    const Case cases[] = {
        {{0x7E, 0xF0, 0x81, 0x14, 0x7A}, text14("  LK-H052"), [](auto& h) { return h.ModelNumber(); }, "LK-H052"},
        {{0x7E, 0xF0, 0x81, 0x15, 0x79}, text14("SN0001234"), [](auto& h) { return h.SerialNumber(); },
         "SN0001234"},
        {{0x7E, 0xF0, 0x81, 0x16, 0x78}, {0x12, 0x34}, [](auto& h) { return h.FirmwareNumber(); }, "C:1.2 H:3.4"},
        {{0x7E, 0xF0, 0x81, 0x16, 0x78}, {0xAF, 0x0B}, [](auto& h) { return h.FirmwareNumber(); }, "C:A.F H:0.B"},
        {{0x7E, 0xF0, 0x81, 0x0B, 0x83}, {0x10, 0x27},
         [](auto& h) { return std::to_string(h.LevelCutTime()); }, "10000"},
        {{0x7E, 0xF0, 0x81, 0x04, 0x8A}, {0x04}, [](auto& h) { return eFilter_ToString(h.Filter()); },
         "Filter25Hz"},
    };
    for (const Case& c : cases) {
        bus->sent.clear();
        // The answer echoes command 0x81 and the frame's own parameter, so every query gets a
        // matching echo.
        bus->answers = {{headAnswer(0x81, c.frame[3], c.value)}};
        EXPECT_EQ(c.ask(*head), c.expected);
        EXPECT_EQ(bus->frames(), std::vector<Bytes>{c.frame});
        // A query that succeeds first time makes exactly one pipe send and one pipe receive.
        EXPECT_EQ(bus->letters(), "-.");
    }
}

TEST_F(LaserHead, SettingsSendTheirFrameUnchangedOnEachAttempt)
{
    struct Case {
        std::function<void(KyraxModuleLTH&)> set;
        Bytes frame;
        const char* failure;
    };
    // 300 is 0x012C and goes out as 2C 01. Its checksum is F0+83+0B+2C+01 = 0x1AB, and 0xAB
    // inverts to 0x54.
    const Case cases[] = {
        {[](auto& h) { h.setLevelCutTime(300); }, {0x7E, 0xF0, 0x83, 0x0B, 0x2C, 0x01, 0x54},
         "Error setting level cut time."},
        {[](auto& h) { h.setLevelCutTime(10000); }, {0x7E, 0xF0, 0x83, 0x0B, 0x10, 0x27, 0x4A},
         "Error setting level cut time."},
        {[](auto& h) { h.setFilter(eFilter::Filter25Hz); }, {0x7E, 0xF0, 0x82, 0x04, 0x04, 0x85},
         "Error setting filter."},
    };
    for (const Case& c : cases) {
        // taken at the first attempt
        bus->sent.clear();
        // An empty head answer with a good block is enough for a setting to be taken.
        bus->answers = {{{}}};
        c.set(*head);
        EXPECT_EQ(bus->frames(), std::vector<Bytes>{c.frame});

        // two refusals and a lost answer: three attempts, then the failure
        bus->sent.clear();
        // The first two sends are refused, and refused attempts ask for no answer. The third send
        // is taken, but its receive gets no answer. Every attempt sends the same frame bytes.
        bus->refuseSends = 2;
        bus->answers = {{{}, PipeBus::Fault::NoAnswer}};
        EXPECT_EQ(refusalOf([&] { c.set(*head); }), c.failure);
        EXPECT_EQ(bus->frames(), std::vector<Bytes>(3, c.frame));

        // taken at the third attempt
        bus->sent.clear();
        bus->refuseSends = 2;
        bus->answers = {{{}}};
        c.set(*head);
        EXPECT_EQ(bus->frames().size(), 3u);
    }
}

TEST_F(LaserHead, LevelCutTimeAboveTheMaximumIsRefusedBeforeSending)
{
    // The check against LevelCutTimeMax happens before any packet is built, so a value of 10001
    // leaves sent empty.
    EXPECT_EQ(head->LevelCutTimeMax(), 10000);
    EXPECT_EQ(refusalOf([&] { head->setLevelCutTime(10001); }), "Level cut time too large.");
    EXPECT_TRUE(bus->sent.empty());
}

TEST_F(LaserHead, QueriesTryThreeTimesWhateverWentWrong)
{
    using Fault = PipeBus::Fault;
    const Bytes model = headAnswer(0x81, 0x14, text14("LK-H052"));
    const Bytes badModel = headAnswer(0x81, 0x14, text14("LK-H052"), true);
    // wrong head checksum twice, right the third time
    bus->answers = {{badModel}, {badModel}, {model}};
    EXPECT_EQ(head->ModelNumber(), "LK-H052");
    EXPECT_EQ(bus->frames().size(), 3u);

    // every kind of failed attempt counts: lost answer, wrong pipe block
    // checksum, refused send
    bus->sent.clear();
    // Attempt 1 is refused. Attempt 2 takes the NoAnswer entry and attempt 3 takes the
    // BadBlockChecksum entry. The good answer is left unread because there is no fourth attempt.
    bus->refuseSends = 1;
    bus->answers = {{model, Fault::NoAnswer}, {model, Fault::BadBlockChecksum}, {model}};
    EXPECT_EQ(refusalOf([&] { head->SerialNumber(); }), "Communications Error.");
    EXPECT_EQ(bus->frames().size(), 3u);
    EXPECT_EQ(bus->answers.size(), 1u);  // the refused attempt asked for no answer
}

TEST_F(LaserHead, EachQueryHasItsOwnFailureAfterThreeAttempts)
{
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { head->ModelNumber(); }, "Communications Error."},
        {[&] { head->SerialNumber(); }, "Communications Error."},
        {[&] { head->FirmwareNumber(); }, "Communications Error."},
        {[&] { head->LevelCutTime(); }, "Error reading level cut time."},
        {[&] { head->Filter(); }, "Error reading filter."},
    };
    for (const auto& [ask, failure] : cases) {
        bus->sent.clear();
        // The answer carries a bad head checksum and a parameter of 0x00. Four such answers are
        // queued, but only three attempts are made.
        const Bytes wrong = headAnswer(0x81, 0x00, Bytes(14, 0), true);
        bus->answers = {{wrong}, {wrong}, {wrong}, {wrong}};
        EXPECT_EQ(refusalOf(ask), failure);
        EXPECT_EQ(bus->frames().size(), 3u) << failure;
    }
}

TEST_F(LaserHead, SendLaserCommandReportsWhichHalfFailed)
{
    const unsigned char frame[] = {0x7E, 0xF0, 0x81, 0x04, 0x8A};
    // A single refused send is enough to throw the send error: this call makes no further attempt
    // that would reach the empty answer queue.
    bus->refuseSends = 1;
    EXPECT_EQ(refusalOf([&] { SendLaserCommand(&config, 1, frame, 5, 6, 0); }),
              "Send error communicating with the laser.");
    bus->answers = {{{}, PipeBus::Fault::NoAnswer}};
    EXPECT_EQ(refusalOf([&] { SendLaserCommand(&config, 1, frame, 5, 6, 0); }),
              "Receive error communicating with the laser.");
    // The head gives 7 bytes, but the call returns only the first 6, matching its length argument
    // of 6.
    bus->answers = {{{1, 2, 3, 4, 5, 6, 7}}};
    EXPECT_EQ(SendLaserCommand(&config, 1, frame, 5, 6, 0), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(LaserHead, TextCommandGivesTheStatusAndTheAnswerUpToItsFirstZero)
{
    bus->answers = {{{'O', 'K', 0, 'x'}}};
    // The text form sends the string bytes as the frame. It returns a status rather than throwing,
    // and the text stops at the first zero byte.
    const KyraxStatusText answer = SendLaserCommand(&config, 1, std::string("ID?"), 0);
    EXPECT_EQ(answer.Status, 0);
    EXPECT_EQ(answer.Text, "OK");
    EXPECT_EQ(bus->frames(), (std::vector<Bytes>{{'I', 'D', '?'}}));

    bus->refuseSends = 1;
    // A refused send gives 0x2100 combined with the module's refusal code 0x3F. A lost answer
    // gives 0x21F9.
    EXPECT_EQ(SendLaserCommand(&config, 1, std::string("ID?"), 0).Status, 0x2100 | 0x3F);
    bus->answers = {{{}, PipeBus::Fault::NoAnswer}};
    EXPECT_EQ(SendLaserCommand(&config, 1, std::string("ID?"), 0).Status, 0x21F9);
}

TEST(Laser, BeamIsSwitchedWithItsModeAndKeptOnlyWhenTaken)
{
    // The LT kind starts with the beam on and a status of 0x0800.
    NetworkConfiguration config;
    FakeBus& bus = installFakeBus(config);
    auto laser = moduleOn<KyraxModuleLT>(config);
    EXPECT_TRUE(laser->BeamOn());
    EXPECT_EQ(laser->ModuleStatus()->Status(), 0x0800);

    // The beam goes out as a 'V' packet with parameter 110, followed by the state as a 16-bit
    // value: 0 for off, 1 for on.
    bus.answers['V'] = {'V', 0};
    laser->setBeamOn(false);
    EXPECT_FALSE(laser->BeamOn());
    EXPECT_EQ(bus.sent.back(), (Bytes{'V', 1, 110, 0, 0, 0}));
    laser->setBeamOn(true);
    EXPECT_EQ(bus.sent.back(), (Bytes{'V', 1, 110, 0, 1, 0}));

    // The refusal comes after the beam was last set on, and BeamOn still reads true. The state is
    // stored only after the module takes it.
    bus.answers['V'] = {'!', 0x3F};
    EXPECT_EQ(refusalOf([&] { laser->setBeamOn(false); }), "Unable to set beam state");
    EXPECT_TRUE(laser->BeamOn());
}

TEST(Laser, MeasuringRatesFollowTheVariant)
{
    using R = eMeasuringRate;
    // Variants 0 and 5 lie outside the known list and get no rates. For every rate, including
    // rateNone, isMeasuringRateAvailable agrees with that list.
    const std::pair<int, std::vector<R>> cases[] = {
        {1, {R::rate250Hz, R::rate500Hz, R::rate1kHz}},
        {2, {R::rate2kHz, R::rate4kHz}},
        {3, {R::rate8kHz, R::rate10kHz}},
        {4, {R::rate2kHz}},
        {0, {}},
        {5, {}},
    };
    for (const auto& [variant, rates] : cases) {
        NetworkConfiguration config;
        auto type = std::make_unique<KyraxReadType>();
        type->infoValue = variant;
        auto laser = moduleOn<KyraxModuleLTA>(config, std::move(type));
        EXPECT_EQ(laser->AvailableMeasuringRates(), rates) << variant;
        for (R rate : {R::rateNone, R::rate250Hz, R::rate500Hz, R::rate1kHz, R::rate2kHz, R::rate4kHz, R::rate8kHz,
                       R::rate10kHz})
            EXPECT_EQ(laser->isMeasuringRateAvailable(rate),
                      std::find(rates.begin(), rates.end(), rate) != rates.end())
                << variant << " " << int(rate);
    }
}

TEST(Laser, MeasuringRateLivesInTheModulesMemory)
{
    NetworkConfiguration config;
    ConfigMemoryBus& bus = installConfigMemoryBus(config);
    // Config memory item 4 holds the rate code. As shown here, 4 reads as rate2kHz, 10kHz writes
    // 7, and rate500Hz writes 2.
    bus.items[4] = {4};
    auto laser = moduleOn<KyraxModuleLTA>(config);
    EXPECT_EQ(laser->MeasuringRate(), eMeasuringRate::rate2kHz);
    laser->setMeasuringRate(eMeasuringRate::rate10kHz);
    EXPECT_EQ(bus.items[4], Bytes{7});

    // A document's rate applies; an unknown text is dropped.
    laser->LoadXML({{"MEASURINGRATE", "rate500Hz"}});
    EXPECT_EQ(bus.items[4], Bytes{2});
    // An unknown rate text writes nothing, so the item keeps the 2 written by the previous
    // document.
    laser->LoadXML({{"MEASURINGRATE", "fast"}});
    EXPECT_EQ(bus.items[4], Bytes{2});

    // With a silent bus, both the read and the write throw their own message.
    bus.silent = true;
    EXPECT_EQ(refusalOf([&] { laser->MeasuringRate(); }), "Unable to get measuring rate.");
    EXPECT_EQ(refusalOf([&] { laser->setMeasuringRate(eMeasuringRate::rate1kHz); }),
              "Unable to set measuring rate.");
}

} // namespace
