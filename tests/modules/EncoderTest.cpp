// The linear encoder's preset, direction, reference-mark search and document
// key, against a simulated encoder on an Ethernet controller.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModuleLE.h"
#include "KyraxModuleStatus.h"
#include "NetworkConfiguration.h"
#include "SavedElements.h"

#include <future>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using namespace std::chrono_literals;

namespace {

constexpr int CountAtMark = 5000;
// An encoder that never sees its mark unless a test lets it.
constexpr int NeverMs = 10 * 60 * 1000;

kyraxsim::ModuleSpec encoder(int refMarkDelayMs)
{
    kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::LE, "LINENC0001");
    m.reading = kyraxsim::ReadingSource::constant(CountAtMark);
    m.refMarkDelayMs = refMarkDelayMs;
    return m;
}

// The 32-bit little-endian preset payload.
Bytes presetPayload(int counts)
{
    const auto v = std::uint32_t(counts);
    return {'P', 1, Bytes::value_type(v & 0xFF), Bytes::value_type((v >> 8) & 0xFF),
            Bytes::value_type((v >> 16) & 0xFF), Bytes::value_type(v >> 24)};
}

class LinearEncoder : public ::testing::Test {
protected:
    explicit LinearEncoder(int refMarkDelayMs = 300) : s(ethernetController({encoder(refMarkDelayMs)}))
    {
        s.findModules();
        le = dynamic_cast<KyraxModuleLE*>(s.network->GetModule(0));
    }
    void SetUp() override { ASSERT_NE(le, nullptr); }

    bool searchEnds() { return waitUntil([&] { return !le->RefmarkInProgress(); }); }
    kyraxsim::FaultInjector faults() { return s.controller().faults(); }

    SimulatedNetwork s;
    KyraxModuleLE* le = nullptr;
};

class UnseenMark : public LinearEncoder {
protected:
    UnseenMark() : LinearEncoder(NeverMs) {}
};

struct PresetCase {
    const char* name;
    bool inUnits;
    double value;    // counts or millimetres
    int counts;      // what the module is sent
    double units;    // PresetInUnits() afterwards
};

class LinearEncoderPreset : public LinearEncoder, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(LinearEncoderPreset, SendsTheCountAndTheModuleReadsIt)
{
    const PresetCase& c = GetParam();
    if (c.inUnits)
        le->setPresetInUnits(c.value);
    else
        le->setPresetInCounts(int(c.value));
    EXPECT_EQ(payloadsOf(s.controller(), "P"), std::vector<Bytes>{presetPayload(c.counts)});
    EXPECT_EQ(le->PresetInCounts(), c.counts);
    EXPECT_DOUBLE_EQ(le->PresetInUnits(), c.units);
    // The module counts from the preset, and the reading is not shifted.
    EXPECT_EQ(le->ReadingInCounts(), c.counts);
}

// The encoder counts 20000 per millimetre.
INSTANTIATE_TEST_SUITE_P(Presets, LinearEncoderPreset,
                         ::testing::Values(PresetCase{"Counts", false, 1234, 1234, 0.0617},
                                           PresetCase{"NegativeCounts", false, -1, -1, -0.00005},
                                           PresetCase{"HalfMillimetre", true, 0.5, 10000, 0.5},
                                           // The format rounds half a count up, then
                                           // drops the fraction towards zero.
                                           PresetCase{"NegativeUnits", true, -0.25, -4999, -0.24995}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinearEncoder, PresetInCountsClearsTheMarkShiftButInUnitsKeepsIt)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Recall, 1000);
    ASSERT_TRUE(searchEnds());
    ASSERT_EQ(le->ReferenceOffsetCounts(), CountAtMark - 1000);

    le->setPresetInUnits(0.1);
    EXPECT_EQ(le->ReferenceOffsetCounts(), CountAtMark - 1000);
    le->setPresetInCounts(2000);
    EXPECT_EQ(le->ReferenceOffsetCounts(), 0);
    EXPECT_EQ(le->ReadingInCounts(), 2000);
}

TEST_F(LinearEncoder, RefusedPresetChangesNothing)
{
    le->setPresetInCounts(77);
    for (const auto& apply : std::vector<std::function<void()>>{[&] { le->setPresetInCounts(5); },
                                                                [&] { le->setPresetInUnits(1.0); }}) {
        faults().controllerStatusNext(0x31);
        EXPECT_EQ(refusalOf(apply), "Unable To Set Preset.");
        EXPECT_EQ(le->PresetInCounts(), 77);
    }
}

TEST_F(LinearEncoder, DirectionIsSentOnlyWhenItChanges)
{
    le->setDirection(eDirection::Reversed);
    EXPECT_EQ(payloadsOf(s.controller(), "U"), std::vector<Bytes>{Bytes({'U', 1})});
    EXPECT_EQ(le->Direction(), eDirection::Reversed);
    EXPECT_TRUE(s.module("LINENC0001").state().directionReversed);
    EXPECT_EQ(le->ReadingInCounts(), -CountAtMark);

    // The module's own direction is not asked: what the host believes decides.
    s.module("LINENC0001").setSilent(true);
    le->setDirection(eDirection::Reversed);
    EXPECT_EQ(payloadsOf(s.controller(), "U").size(), 1u);

    EXPECT_EQ(refusalOf([&] { le->setDirection(eDirection::Normal); }), "Unable to Set Direction.");
    EXPECT_EQ(le->Direction(), eDirection::Reversed);
}

TEST_F(LinearEncoder, DocumentDirectionIsAppliedAndABadOneDropped)
{
    EXPECT_EQ(savedElements(*le).at("DIRECTION"), "Normal");
    le->LoadXML({{"DIRECTION", "Reversed"}});
    EXPECT_EQ(le->Direction(), eDirection::Reversed);
    EXPECT_TRUE(s.module("LINENC0001").state().directionReversed);
    le->LoadXML({{"DIRECTION", "Sideways"}, {"MODULE_NAME", "x"}});
    EXPECT_EQ(le->Direction(), eDirection::Reversed);
    EXPECT_EQ(payloadsOf(s.controller(), "U").size(), 1u);
    EXPECT_EQ(savedElements(*le).at("DIRECTION"), "Reversed");
}

struct MarkCase {
    const char* name;
    eReferenceMarkMode mode;
    bool inUnits;
    double preset;
    int expectedReading; // after the mark is found
};

class LinearEncoderMark : public LinearEncoder, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(LinearEncoderMark, FoundMarkKeepsItsCountAndShiftsOnlyForRecall)
{
    const MarkCase& c = GetParam();
    if (c.inUnits)
        le->FindRefMark_Units(c.mode, c.preset);
    else
        le->FindRefMark_Counts(c.mode, int(c.preset));
    EXPECT_TRUE(le->RefmarkInProgress());
    EXPECT_EQ(refusalOf([&] { le->ReadInCountsAtRefmark(); }), "Refmark Not Found.");
    EXPECT_EQ(refusalOf([&] { le->FindRefMark_Counts(c.mode, 0); }), "Already Finding RefMark.");

    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(le->RefmarkFound());
    EXPECT_EQ(le->RefmarkError(), "");
    EXPECT_EQ(le->ReadInCountsAtRefmark(), CountAtMark);
    EXPECT_DOUBLE_EQ(le->ReadInUnitsAtRefmark(), CountAtMark / 20000.0);
    EXPECT_EQ(le->ReadingInCounts(), c.expectedReading);
    // The second start was refused before it reached the module.
    EXPECT_EQ(payloadsOf(s.controller(), "K"), std::vector<Bytes>{Bytes({'K', 1})});
}

// 0.05 mm is 1000 counts.
INSTANTIATE_TEST_SUITE_P(Modes, LinearEncoderMark,
                         ::testing::Values(MarkCase{"None", eReferenceMarkMode::None, false, 1000, CountAtMark},
                                           MarkCase{"Learn", eReferenceMarkMode::Learn, false, 1000, CountAtMark},
                                           MarkCase{"Recall", eReferenceMarkMode::Recall, false, 1000, 1000},
                                           MarkCase{"RecallInUnits", eReferenceMarkMode::Recall, true, 0.05, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinearEncoder, NextSearchStartsAfterAFoundOne)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Recall, 1000);
    ASSERT_TRUE(searchEnds());
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    EXPECT_FALSE(le->RefmarkFound());
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(le->RefmarkFound());
    // Learn zeroes the shift, so the raw count reads again.
    EXPECT_EQ(le->ReadingInCounts(), CountAtMark);
}

TEST_F(UnseenMark, StoppedSearchEndsWithoutMarkAndKeepsTheShift)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Recall, 1000);
    ASSERT_TRUE(waitUntil([&] { return !payloadsOf(s.controller(), "G").empty(); }));
    le->StopRefMark();
    // Stopping waits for the search to end.
    EXPECT_FALSE(le->RefmarkInProgress());
    EXPECT_FALSE(le->RefmarkFound());
    EXPECT_EQ(le->RefmarkError(), "");
    EXPECT_EQ(le->ReferenceOffsetCounts(), 0);
    EXPECT_EQ(refusalOf([&] { le->ReadInUnitsAtRefmark(); }), "Refmark Not Found.");
    // The search took its last reading before it ended.
    EXPECT_FALSE(payloadsOf(s.controller(), "L").empty());
}

TEST_F(UnseenMark, CallerCommandsTakeTurnsWithTheSearch)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    // Each reading is a whole exchange of its own even while the search
    // polls the module's status on its thread.
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_EQ(le->ReadingInCounts(), CountAtMark);
        EXPECT_EQ(le->ModuleStatus()->ErrorCode(), eKyraxErrors(0));
        return payloadsOf(s.controller(), "G").size() >= 3;
    }));
    le->setPresetInCounts(100);
    EXPECT_EQ(le->ReadingInCounts(), 100);
    EXPECT_TRUE(le->RefmarkInProgress());
    le->StopRefMark();
    EXPECT_EQ(le->RefmarkError(), "");
}

TEST_F(UnseenMark, StatusErrorEndsTheSearchWithItsDescription)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    s.module("LINENC0001").setStatusError(0x31);
    ASSERT_TRUE(searchEnds());
    EXPECT_FALSE(le->RefmarkFound());
    EXPECT_EQ(le->RefmarkError(), "Error finding ref mark " + GetErrorDescriptionInternal(0x2131));

    // A search that cannot even ask for the status fails the same way.
    s.module("LINENC0001").setStatusError(0);
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    EXPECT_EQ(le->RefmarkError(), "");
    s.module("LINENC0001").setSilent(true);
    ASSERT_TRUE(searchEnds());
    EXPECT_FALSE(le->RefmarkFound());
    EXPECT_EQ(le->RefmarkError().rfind("Error finding ref mark Get status error - ", 0), 0u) << le->RefmarkError();
}

TEST_F(LinearEncoder, RefusedStartLeavesTheLastResult)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    ASSERT_TRUE(searchEnds());
    faults().controllerStatusNext(0x31);
    EXPECT_EQ(refusalOf([&] { le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0); }),
              "Unable to start refmark " + GetErrorDescriptionInternal(0x31));
    EXPECT_FALSE(le->RefmarkInProgress());
    EXPECT_TRUE(le->RefmarkFound());
    EXPECT_EQ(le->ReadInCountsAtRefmark(), CountAtMark);
}

TEST_F(UnseenMark, NetworkDestroyedMidSearchEndsTheSearch)
{
    le->FindRefMark_Counts(eReferenceMarkMode::Learn, 0);
    ASSERT_TRUE(waitUntil([&] { return !payloadsOf(s.controller(), "G").empty(); }));
    // Destroying the network destroys the module, which ends its search; a
    // search thread left running would use the module after it is gone
    // (the sanitizer builds see that) or keep the destruction waiting.
    std::promise<void> destroyed;
    std::future<void> done = destroyed.get_future();
    std::thread destroyer([&] {
        s.network.reset();
        destroyed.set_value();
    });
    const bool ended = done.wait_for(10s) == std::future_status::ready;
    if (ended)
        destroyer.join();
    else
        destroyer.detach();
    ASSERT_TRUE(ended) << "the network's destruction did not end the search";
}

} // namespace
