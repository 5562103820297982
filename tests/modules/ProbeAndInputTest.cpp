// The digital probe's resolution and averaging and the digital input's read
// modes, samples and identity refresh, against simulated modules.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDP.h"

#include <algorithm>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

class ProbesAndInput : public ::testing::Test {
protected:
    // The order here is the order of discovery, which the constructor relies on when taking
    // modules 0, 1 and 2.
    static std::vector<kyraxsim::ModuleSpec> bench()
    {
        kyraxsim::ModuleSpec stored = moduleSpec(ModuleKind::DP, "PROBENEW01");
        stored.averaging = 64;
        // A first-generation probe: silent to get-info, set up by the old
        // format rules.
        kyraxsim::ModuleSpec oldFormat = moduleSpec(ModuleKind::DP, "PROBEOLD02");
        oldFormat.answersGetInfo = false;
        oldFormat.averaging = 64;
        return {stored, oldFormat, moduleSpec(ModuleKind::DIM, "INPUTDIM03")};
    }
    // Each dynamic_cast gives null if the module at that index is of another kind.
    ProbesAndInput() : s(ethernetController(bench()))
    {
        s.findModules();
        newProbe = dynamic_cast<KyraxModuleDP*>(s.network->GetModule(0));
        oldProbe = dynamic_cast<KyraxModuleDP*>(s.network->GetModule(1));
        input = dynamic_cast<KyraxModuleDIM*>(s.network->GetModule(2));
    }
    // The check runs in SetUp so that a failed cast ends each test before any pointer is
    // dereferenced.
    void SetUp() override { ASSERT_TRUE(newProbe && oldProbe && input); }

    SimulatedNetwork s;
    KyraxModuleDP* newProbe = nullptr;
    KyraxModuleDP* oldProbe = nullptr;
    KyraxModuleDIM* input = nullptr;
};

// The new format offers three resolutions and nine averagings from 1 to 256. The none values are
// never reported available.
TEST_F(ProbesAndInput, NewFormatProbeListsResolutionsAndAveragings)
{
    EXPECT_EQ(newProbe->AvailableResolutions(),
              (std::vector<eResolution>{eResolution::res14Bit, eResolution::res16Bit, eResolution::res18Bit}));
    EXPECT_EQ(newProbe->AvailableAveragings(),
              (std::vector<eAveraging>{eAveraging::average1, eAveraging::average2, eAveraging::average4,
                                       eAveraging::average8, eAveraging::average16, eAveraging::average32,
                                       eAveraging::average64, eAveraging::average128, eAveraging::average256}));
    EXPECT_TRUE(newProbe->isResolutionAvailable(eResolution::res18Bit));
    EXPECT_FALSE(newProbe->isResolutionAvailable(eResolution::resNone));
    EXPECT_TRUE(newProbe->isAverageAvailable(eAveraging::average256));
    EXPECT_FALSE(newProbe->isAverageAvailable(eAveraging::averageNone));

    // The old format reports empty lists, so every availability query is false, even for values
    // the new format offers.
    EXPECT_TRUE(oldProbe->AvailableResolutions().empty());
    EXPECT_TRUE(oldProbe->AvailableAveragings().empty());
    EXPECT_FALSE(oldProbe->isResolutionAvailable(eResolution::res14Bit));
    EXPECT_FALSE(oldProbe->isAverageAvailable(eAveraging::average16));
}

TEST_F(ProbesAndInput, AveragingKeptInTheProbeIsReadWhenItIsAdded)
{
    // The new probe's 64 comes from the module's stored setting. The old probe reports 16 without
    // asking.
    EXPECT_EQ(newProbe->Averaging(), eAveraging::average64);
    // The old format has no such memory; the probe is not asked.
    EXPECT_EQ(oldProbe->Averaging(), eAveraging::average16);
    // Clearing the trace first means any module frame seen afterwards came from
    // readDefaultAveraging.
    s.controller().clearTrace();
    oldProbe->readDefaultAveraging();
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
}

TEST_F(ProbesAndInput, AveragingIsSetOnTheProbeOrRefusedWithItsCode)
{
    newProbe->setAveraging(eAveraging::average128);
    EXPECT_EQ(newProbe->Averaging(), eAveraging::average128);
    EXPECT_EQ(s.module("PROBENEW01").state().averaging, 128);
    // The simulated module's state and the last 'V' frame both carry the new averaging of 128.
    EXPECT_EQ(payloadsOf(s.controller(), "V").back(), (Bytes{'V', 1, 50, 0, 128, 0}));

    // An Ethernet controller passes the probe's refusal on as an answer with
    // the wrong echo: the exchange's timeout code.
    try {
        // The refusal arrives as code 255 with that code's standard description.
        newProbe->setAveraging(eAveraging::averageNone);
        FAIL() << "the probe refuses an averaging of 0";
    } catch (const KyraxException& e) {
        EXPECT_EQ(e.ErrorCode, 255);
        EXPECT_EQ(e.ErrorMessage, GetErrorDescriptionInternal(255));
    }
    // A refused averaging leaves the kept value at 128.
    EXPECT_EQ(newProbe->Averaging(), eAveraging::average128);
}

TEST_F(ProbesAndInput, ResolutionChangesTheFullScale)
{
    // Full scale follows the resolution: 18 bits give 262144 and 16 bits give 65536. The simulator
    // records the bits it was sent.
    newProbe->setResolution(eResolution::res18Bit);
    EXPECT_EQ(newProbe->Resolution(), eResolution::res18Bit);
    EXPECT_EQ(newProbe->ReadType()->fullScaleCounts, 262144);
    EXPECT_EQ(s.module("PROBENEW01").state().resolutionBits, 18);
    newProbe->setResolution(eResolution::res16Bit);
    EXPECT_EQ(newProbe->ReadType()->fullScaleCounts, 65536);
    newProbe->setResolution(eResolution::res14Bit);
    EXPECT_EQ(newProbe->Resolution(), eResolution::res14Bit);
    // At 14 bits the resolution factor is 1.
    EXPECT_EQ(newProbe->ReadType()->resolutionFactor, 1);

    // The simulated probe refuses a resolution of no bits.
    EXPECT_EQ(refusalOf([&] { newProbe->setResolution(eResolution::resNone); }), "Unable to set resolution");
    // A refused resolution leaves the earlier 14 bits in place.
    EXPECT_EQ(newProbe->Resolution(), eResolution::res14Bit);
}

TEST_F(ProbesAndInput, SampleIsTakenOnlyInReadOnSampleMode)
{
    // Both non-sample modes refuse a sample before sending anything; the cleared trace shows no
    // module frame went out.
    for (eDimReadMode mode : {eDimReadMode::ReadContinuous, eDimReadMode::ReadOnSwitch}) {
        input->setReadMode(mode);
        s.controller().clearTrace();
        EXPECT_EQ(refusalOf([&] { input->SampleReading(); }), "Unable To Sample Reading. Not In ReadOnSample Mode.");
        EXPECT_TRUE(modulePayloads(s.controller()).empty());
    }

    input->setReadMode(eDimReadMode::ReadOnSample);
    EXPECT_EQ(input->ReadMode(), eDimReadMode::ReadOnSample);
    // The simulator holds ReadOnSample as mode 2.
    EXPECT_EQ(s.module("INPUTDIM03").state().readMode, 2);
    // No reading is ready until a sample has been taken.
    EXPECT_FALSE(input->NewReadingReady());

    input->SampleReading();
    // A broadcast gets no answer, so the call may return before the
    // simulator has traced the frame.
    EXPECT_TRUE(waitUntil([&] { return !payloadsOf(s.controller(), "W").empty(); }));
    // The sample goes out as a single 'W' frame to address 0.
    EXPECT_EQ(payloadsOf(s.controller(), "W"), (std::vector<Bytes>{{'W', 0, 30}}));
    EXPECT_TRUE(input->NewReadingReady());
    // Reading the value clears the ready flag.
    input->ReadingInCounts();
    EXPECT_FALSE(input->NewReadingReady());
}

TEST_F(ProbesAndInput, InputThatDoesNotAnswerIsReadyAndCannotBeSet)
{
    input->setReadMode(eDimReadMode::ReadOnSample);
    s.module("INPUTDIM03").setSilent(true);

    // An input that does not answer reports a reading as ready.
    EXPECT_TRUE(input->NewReadingReady());
    EXPECT_EQ(refusalOf([&] { input->setReadMode(eDimReadMode::ReadOnSwitch); }), "Unable To Set Read Mode.");
    // The failed set leaves the mode the host already held.
    EXPECT_EQ(input->ReadMode(), eDimReadMode::ReadOnSample);
    EXPECT_EQ(refusalOf([&] { input->UpdateInfo(); }), "Unable To Update Info.");
}

TEST_F(ProbesAndInput, UpdateInfoRebuildsTheFormatFromTheModule)
{
    // The format is copied and then spoiled, so the later checks only pass if UpdateInfo restores
    // both fields from the module.
    const KyraxReadType before = *input->ReadType();
    input->ReadType()->countsPerUnit = 1.0;
    input->ReadType()->description.clear();

    input->UpdateInfo();

    // UpdateInfo asks address 3 with an 'I' and then a 'B' command, in that order.
    EXPECT_EQ(payloadsOf(s.controller(), "IB"), (std::vector<Bytes>{{'I', 3}, {'B', 3}}));
    EXPECT_EQ(input->CPUOM(), before.countsPerUnit);
    EXPECT_EQ(input->ReadType()->description, before.description);
    // The rebuilt format is not marked legacy, and the module stays a DIM.
    EXPECT_EQ(input->ReadType()->legacyModule, 0);
    EXPECT_EQ(input->ModuleType(), eModuleType::DIM);
}

} // namespace
