// Single readings against a simulated module: values, range conditions,
// module and controller errors, the reference offset, the read command each
// format uses, difference collections, and the probe identity.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleStatus.h"
#include "ModuleDifference.h"
#include "NetworkConfiguration.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

// One probe found by identify, whose readings the test scripts.
class OneProbe : public ::testing::Test {
protected:
    // Modules are found before the first one is taken, so `module` points at the probe the network
    // found. ClassicProbe reaches this constructor with a different spec through the parameter.
    explicit OneProbe(kyraxsim::ModuleSpec spec = moduleSpec(ModuleKind::DP, "READPROBE1"))
        : s(ethernetController({spec}))
    {
        s.findModules();
        module = s.network->GetModule(0);
    }
    // Replaces the reading source of the simulated module with the given steps. The module is
    // looked up by the identity the library found, so scripts must be set before the reads they
    // feed.
    void script(std::vector<ReadingStep> steps)
    {
        s.module(module->ModuleID()).setReading(kyraxsim::ReadingSource::scripted(std::move(steps)));
    }

    SimulatedNetwork s;
    KyraxModule* module = nullptr;
};

TEST_F(OneProbe, ReadingsAndTheirConditions)
{
    struct Case {
        const char* name;
        ReadingStep step;
        int counts;
        int errorCode;
    };
    // Readings in units are counts over 8192: 1000 counts give 0.1220703125 and the over-range
    // 16384 gives 2.0. Under range reads as 0 counts with code 0x2112.
    const std::vector<Case> cases = {
        {"value", ReadingStep::counts(1000), 1000, 0},
        {"negative value", ReadingStep::counts(-4096), -4096, 0},
        {"under range", ReadingStep::underRange(), 0, 0x2112},
        {"over range", ReadingStep::overRange(), 16384, 0x2113},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass scripts a single step, so the next read takes exactly this case's step.
        script({c.step});
        EXPECT_EQ(module->ReadingInCounts(), c.counts);
        // A good value leaves error code 0, so a range error from an earlier case does not linger
        // in the status.
        EXPECT_EQ(int(module->ModuleStatus()->ErrorCode()), c.errorCode);
        EXPECT_DOUBLE_EQ(module->ReadingInUnits(), c.counts / 8192.0);
    }
    // The second read command: "L" and the address.
    EXPECT_EQ(payloadsOf(s.controller(), "L1").front(), (Bytes{'L', 1}));
}

TEST_F(OneProbe, OverRangeIsTheFullScaleOfTheResolution)
{
    // The cast is needed to reach setResolution. The assertion stops the test if the found module
    // is not a digital probe.
    auto* probe = dynamic_cast<KyraxModuleDP*>(module);
    ASSERT_NE(probe, nullptr);
    script({ReadingStep::overRange()});
    // Over range reads as the full scale of the current resolution: 2^16, 2^18 and 2^14. The
    // 14-bit entry comes last, leaving the probe at 14 bits.
    for (const auto& [resolution, fullScale] : std::vector<std::pair<eResolution, int>>{
             {eResolution::res16Bit, 65536}, {eResolution::res18Bit, 262144}, {eResolution::res14Bit, 16384}}) {
        probe->setResolution(resolution);
        EXPECT_EQ(probe->ReadingInCounts(), fullScale);
        EXPECT_EQ(probe->ModuleStatus()->ErrorCode(), eKyraxErrors::OverRange);
    }
}

TEST_F(OneProbe, ModuleAndControllerErrorsAreThrownWithTheirCode)
{
    // The module's error 7 comes back as 0x2107, both in the thrown exception and in the kept
    // status.
    script({ReadingStep::moduleError(7)});
    EXPECT_EQ(errorCodeOf([&] { module->ReadingInCounts(); }), 0x2107);
    EXPECT_EQ(int(module->ModuleStatus()->ErrorCode()), 0x2107);

    script({ReadingStep::counts(5)});
    // One dropped answer makes the read throw 255 and leaves the status at Timeout.
    s.controller().faults().dropNextAnswers(1);
    EXPECT_EQ(errorCodeOf([&] { module->ReadingInUnits(); }), 255);
    EXPECT_EQ(module->ModuleStatus()->ErrorCode(), eKyraxErrors::Timeout);

    // A controller status is thrown with its own code, 0x07, with no module offset added.
    s.controller().faults().controllerStatusNext(0x07);
    EXPECT_EQ(errorCodeOf([&] { module->ReadingInCounts(); }), 0x07);

    // The module answers again.
    EXPECT_EQ(module->ReadingInCounts(), 5);
    // A good read after the faults clears the status back to 0.
    EXPECT_EQ(int(module->ModuleStatus()->ErrorCode()), 0);
}

// A reading with a reference mark found or a preset sent: the module kinds
// that keep an offset are the encoders; a probe stands in for them here.
class OffsetProbe : public KyraxModuleDP {
public:
    using KyraxModuleDP::KyraxModuleDP;
    // Sets the offset field inherited from the base class, which the base keeps but gives no
    // setter for.
    void setReferenceOffset(int counts) { referenceOffsetCounts = counts; }
};

TEST_F(OneProbe, ReferenceOffsetIsTakenOffGoodReadingsOnly)
{
    // A second module object at the found probe's address, sharing its configuration. The copied
    // read type gives it the same full scale and units.
    OffsetProbe offset(s.network->Configuration(), module->Address());
    offset.setReadType(std::make_unique<KyraxReadType>(*module->ReadType()));
    offset.setReferenceOffset(250);

    // With an offset of 250, 1000 counts read as 750. The under-range 0 and the over-range 16384
    // come back unchanged.
    script({ReadingStep::counts(1000), ReadingStep::underRange(), ReadingStep::overRange()});
    EXPECT_EQ(offset.ReadingInCounts(), 750);
    EXPECT_EQ(offset.ReadingInCounts(), 0);
    EXPECT_EQ(offset.ReadingInCounts(), 16384);
}

TEST_F(OneProbe, DifferenceCollectionBlocksOnlyTheModulesTakingPart)
{
    // The collection itself belongs to the network's difference mode; the
    // module sees only the network's state.
    OffsetProbe other(s.network->Configuration(), module->Address());
    // `other` sits at the same address as `module` but never has its difference enabled.
    other.setReadType(std::make_unique<KyraxReadType>(*module->ReadType()));
    module->Difference()->setEnabled(true);
    NetworkConfiguration* config = s.network->Configuration();
    // The state is set by hand, so no collection is actually running; the test checks only how
    // reads react to it.
    config->OperationState = eOperationState::DifferenceActive;

    EXPECT_EQ(refusalOf([&] { module->ReadingInCounts(); }),
              "Cannot perform an kyrax read during an kyrax difference operation");
    script({ReadingStep::counts(321)});
    EXPECT_EQ(other.ReadingInCounts(), 321);

    // Puts the shared configuration back to Idle before the test ends.
    config->OperationState = eOperationState::Idle;
}

TEST_F(OneProbe, ProbeIdentityIsTenCharacters)
{
    EXPECT_EQ(module->GetProbeID(), "READPROBE1");
    // The identity takes one 'i' command to address 1.
    EXPECT_EQ(payloadsOf(s.controller(), "i"), (std::vector<Bytes>{{'i', 1}}));

    s.module("READPROBE1").setSilent(true);
    // A silent module makes the identity read throw 255, the same code as a dropped answer.
    EXPECT_EQ(errorCodeOf([&] { module->GetProbeID(); }), 255);
}

class ClassicProbe : public OneProbe {
protected:
    static kyraxsim::ModuleSpec classic()
    {
        kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::DP, "CLASSIC001");
        m.answersGetInfo = false;
        m.stroke = 2;
        return m;
    }
    ClassicProbe() : OneProbe(classic()) {}
};

TEST_F(ClassicProbe, FirstGenerationProbeIsReadWithTheFirstReadCommand)
{
    ASSERT_EQ(module->KyraxGeneration(), eGeneration::Classic);
    script({ReadingStep::counts(4096)});

    EXPECT_EQ(module->ReadingInCounts(), 4096);
    // 16384 counts over a stroke of 2 mm.
    EXPECT_DOUBLE_EQ(module->CPUOM(), 8192.0);
    // Filtering on both command letters shows that only '1' with address 1 was sent and never 'L'.
    EXPECT_EQ(payloadsOf(s.controller(), "L1"), (std::vector<Bytes>{{'1', 1}}));
}

} // namespace
