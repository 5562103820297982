// The air gauge, analogue input and laser kinds end to end against simulated
// modules: each is built as its own kind, the gauge's items, limits,
// mastering and factory reset, the beam, the measuring rates of a variant,
// and a laser head behind the pipe, one of whose answers has a bad checksum.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxModuleAGM.h"
#include "KyraxModuleAIM.h"
#include "KyraxModuleLT.h"
#include "KyraxModuleLTA.h"
#include "KyraxModuleLTH.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Six simulated modules in a fixed order, so each index used below names one kind: 0 gauge, 1
// analogue input, 2 laser, 3 fast laser, 4 laser head and 5 the pressure gauge.
class GaugesAndLasers : public ::testing::Test {
protected:
    static std::vector<kyraxsim::ModuleSpec> bench()
    {
        // Its info fields are replaced before discovery, so the library sees variant 3; the rate
        // test expects only 8 kHz and 10 kHz from it.
        kyraxsim::ModuleSpec fastLaser = moduleSpec(ModuleKind::LTA, "LASERLTA04");
        kyraxsim::InfoFields variant3;
        variant3.units = "mm";
        variant3.countsPerUnit = 1638.4;
        variant3.readFormat = 2;
        variant3.subType = 5;
        variant3.variant = 3;
        fastLaser.info = variant3;
        // A gauge that outputs its pressure instead of the reading.
        kyraxsim::ModuleSpec pressureGauge = moduleSpec(ModuleKind::AGM, "GAUGEPSI06");
        // Written into the module's configuration before discovery, so the gauge is already in
        // pressure output when the library first reads it.
        pressureGauge.config[46] = {1, 0, 0, 0};
        return {moduleSpec(ModuleKind::AGM, "GAUGEAGM01"), moduleSpec(ModuleKind::AIM, "INPUTAIM02"),
                moduleSpec(ModuleKind::LT, "LASERLT003"), fastLaser, moduleSpec(ModuleKind::LTH, "LASERLTH05"),
                pressureGauge};
    }
    GaugesAndLasers() : s(ethernetController(bench()))
    {
        s.findModules();
        gauge = dynamic_cast<KyraxModuleAGM*>(s.network->GetModule(0));
        laser = dynamic_cast<KyraxModuleLT*>(s.network->GetModule(2));
        rated = dynamic_cast<KyraxModuleLTA*>(s.network->GetModule(3));
        head = dynamic_cast<KyraxModuleLTH*>(s.network->GetModule(4));
    }
    // The casts are checked here rather than in the constructor, because gtest's fatal assertions
    // must not run in a constructor.
    void SetUp() override
    {
        ASSERT_TRUE(gauge && laser && rated && head);
        // Both head waits are set to zero before any test talks to the head.
        head->setHeadWaits(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    SimulatedNetwork s;
    KyraxModuleAGM* gauge = nullptr;
    KyraxModuleLT* laser = nullptr;
    KyraxModuleLTA* rated = nullptr;
    KyraxModuleLTH* head = nullptr;
};

// Every kind derives from KyraxModuleDP; index 5 is left out and checked by the offset test.
TEST_F(GaugesAndLasers, EachModuleIsBuiltAsItsKind)
{
    const std::pair<int, eModuleType> cases[] = {{0, eModuleType::AGM}, {1, eModuleType::AIM}, {2, eModuleType::LT},
                                                 {3, eModuleType::LTA}, {4, eModuleType::LTH}};
    for (const auto& [index, type] : cases) {
        KyraxModule* module = s.network->GetModule(unsigned(index));
        EXPECT_EQ(module->ModuleType(), type) << index;
        EXPECT_NE(dynamic_cast<KyraxModuleDP*>(module), nullptr) << index;
    }
    EXPECT_NE(dynamic_cast<KyraxModuleAIM*>(s.network->GetModule(1)), nullptr);
    EXPECT_EQ(dynamic_cast<KyraxModuleAIM*>(s.network->GetModule(0)), nullptr);
    // The laser head also casts to KyraxModuleAIM, while the gauge does not.
    EXPECT_NE(dynamic_cast<KyraxModuleAIM*>(s.network->GetModule(4)), nullptr);
}

// The offset is the lower master less the end band: -0.05 mm minus 10 microns (0.01 mm) gives
// -0.06.
TEST_F(GaugesAndLasers, AddedGaugeReadsFromItsLowerMasterLessTheEndBandOrFromZeroForPressure)
{
    // masters at -0.05 and 0.05 mm, end band 10 microns
    EXPECT_DOUBLE_EQ(gauge->ReadType()->userOffset, -0.06);
    // a gauge that outputs pressure reads from zero
    EXPECT_DOUBLE_EQ(s.network->GetModule(5)->ReadType()->userOffset, 0.0);
    EXPECT_EQ(s.network->GetModule(5)->ModuleType(), eModuleType::AGM);
}

TEST_F(GaugesAndLasers, GaugeItemsTravelToTheGaugeAndBack)
{
    EXPECT_DOUBLE_EQ(gauge->PressureReading(), 2.15);
    EXPECT_DOUBLE_EQ(gauge->MasterMinPressure(), 1.0);
    EXPECT_DOUBLE_EQ(gauge->MasterMaxReadingInUOM(), 0.05);
    EXPECT_EQ(gauge->EndBandSizeMicrons(), 10);
    EXPECT_TRUE(gauge->HasDisplay());

    gauge->setDisplayUnitsOfMeasure(eAGM_UOM::inches);
    gauge->setLimitHigh(1.0);
    // The limit is the last item written, so the last "b" payload carries it.
    const Bytes written = payloadsOf(s.controller(), "b").back();
    EXPECT_EQ(written[2], 42);
    EXPECT_EQ(Bytes(written.begin() + 6, written.begin() + 15), (Bytes{8, 0x80, 0xBB, 0x23, 0x0F, 0, 0, 0, 0}));
    // The limit is kept in one unit and converted on reading: 1.0 inch reads as 25.4 once the
    // display unit is millimetres.
    EXPECT_DOUBLE_EQ(gauge->LimitHigh(), 1.0);
    gauge->setDisplayUnitsOfMeasure(eAGM_UOM::mm);
    EXPECT_DOUBLE_EQ(gauge->LimitHigh(), 25.4);

    gauge->setRotateDisplay(eAGM_RotateDisplay::Rotate180);
    gauge->setMeasurementMode(eAGM_MeasurementMode::Absolute);
    gauge->setPasscode(99999999);
    gauge->setOutputReadingAsPressure(true);
    EXPECT_EQ(gauge->RotateDisplay(), eAGM_RotateDisplay::Rotate180);
    EXPECT_EQ(gauge->MeasurementMode(), eAGM_MeasurementMode::Absolute);
    EXPECT_EQ(gauge->Passcode(), 99999999u);
    EXPECT_TRUE(gauge->OutputReadingAsPressure());
}

// DeviceType comes from the identity answer, so it only changes because mastering and the reset
// each ask for it again.
TEST_F(GaugesAndLasers, MasteringAndFactoryResetShowInTheGaugesIdentity)
{
    gauge->setMasterMinReadingInUOM(-0.1);
    EXPECT_FALSE(gauge->IsMastered());
    gauge->ApplyMastering();
    EXPECT_TRUE(gauge->IsMastered());
    EXPECT_EQ(gauge->DeviceType(), "AGM/MASTERED");

    gauge->ResetFactorySettings();
    EXPECT_FALSE(gauge->IsMastered());
    EXPECT_DOUBLE_EQ(gauge->MasterMinReadingInUOM(), -0.05);
    EXPECT_EQ(gauge->DeviceType(), "AGM/FACTORY");
    // the identity was asked again after each
    EXPECT_EQ(payloadsOf(s.controller(), "IB").size(), 4u);
}

TEST_F(GaugesAndLasers, BeamIsSwitchedOnTheLaser)
{
    laser->setBeamOn(false);
    EXPECT_FALSE(laser->BeamOn());
    EXPECT_FALSE(s.module("LASERLT003").state().beamOn);
    laser->setBeamOn(true);
    EXPECT_TRUE(s.module("LASERLT003").state().beamOn);
}

TEST_F(GaugesAndLasers, LaserTakesOnlyTheRatesOfItsVariant)
{
    EXPECT_EQ(rated->AvailableMeasuringRates(),
              (std::vector<eMeasuringRate>{eMeasuringRate::rate8kHz, eMeasuringRate::rate10kHz}));
    EXPECT_FALSE(rated->isMeasuringRateAvailable(eMeasuringRate::rate1kHz));
    rated->setMeasuringRate(eMeasuringRate::rate10kHz);
    EXPECT_EQ(rated->MeasuringRate(), eMeasuringRate::rate10kHz);
    // A rate outside the variant's list is refused and the previous rate stays set.
    EXPECT_EQ(refusalOf([&] { rated->setMeasuringRate(eMeasuringRate::rate1kHz); }), "Unable to set measuring rate.");
    EXPECT_EQ(rated->MeasuringRate(), eMeasuringRate::rate10kHz);
}

TEST_F(GaugesAndLasers, LaserHeadAnswersThroughThePipe)
{
    EXPECT_EQ(head->ModelNumber(), "LK-H052");
    EXPECT_EQ(head->SerialNumber(), "SN0001234");
    EXPECT_EQ(head->FirmwareNumber(), "C:1.2 H:3.4");
    head->setLevelCutTime(10000);
    EXPECT_EQ(head->LevelCutTime(), 10000);
    head->setFilter(eFilter::Filter1Hz);
    EXPECT_EQ(head->Filter(), eFilter::Filter1Hz);
    // each exchange is one pipe send and one pipe receive
    EXPECT_EQ(payloadsOf(s.controller(), "-").size(), 7u);
    EXPECT_EQ(payloadsOf(s.controller(), ".").size(), 7u);
}

TEST_F(GaugesAndLasers, LaserHeadAnswerWithABadChecksumIsAskedAgain)
{
    // The first two answers fail their checksum and the third is good, so the read succeeds after
    // three identical queries.
    s.module("LASERLTH05").wrongLaserHeadChecksums(2);
    EXPECT_EQ(head->LevelCutTime(), 300);
    const std::vector<Bytes> queries = payloadsOf(s.controller(), "-");
    ASSERT_EQ(queries.size(), 3u);
    for (const Bytes& q : queries)
        EXPECT_EQ(Bytes(q.begin() + 2, q.begin() + 8), (Bytes{5, 0x7E, 0xF0, 0x81, 0x0B, 0x83}));

    s.controller().clearTrace();
    // the same fault through the simulator's control commands
    ASSERT_EQ(s.sim.control("head-checksum eth LASERLTH05 3"), "ok\n");
    // With three bad answers in a row, the read gives up after its third query and reports the
    // error instead of asking a fourth time.
    EXPECT_EQ(refusalOf([&] { head->Filter(); }), "Error reading filter.");
    EXPECT_EQ(payloadsOf(s.controller(), "-").size(), 3u);
    // the head is well again
    EXPECT_EQ(head->Filter(), eFilter::Filter200Hz);
}

} // namespace
