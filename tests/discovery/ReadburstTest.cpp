// One reading of every leading readburst-capable module in one exchange: the
// values and conditions each module keeps, the modules left out, failures of
// the exchange, and networks long enough for the long answer header.
#include "Refusals.h"
#include "SimulatedNetwork.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;
using kyraxsim::ReadingStep;

namespace {

// Passed as the last argument of moduleSpec. In these tests, modules built with this value are
// read by Readburst, and modules built with Kyrax2 are not.
constexpr int Kyrax3 = 150;
constexpr int Kyrax2 = 120;

// Builds an ethernet-controller network and runs findModules on it, so every spec is already a
// module on the network when a test calls Readburst.
std::unique_ptr<SimulatedNetwork> networkOf(std::vector<kyraxsim::ModuleSpec> modules)
{
    auto s = std::make_unique<SimulatedNetwork>(ethernetController(std::move(modules)));
    s->findModules();
    return s;
}

TEST(Readburst, EachModuleKeepsItsReadingOrCondition)
{
    // All five modules are capable and stand at the front of the list, so all five are read. Each
    // module answers with its single scripted step.
    auto s = networkOf({
        probeReading(moduleSpec(ModuleKind::DP, "BURSTVALUE", 0, Kyrax3), {ReadingStep::counts(1234)}),
        probeReading(moduleSpec(ModuleKind::DP, "BURSTMINUS", 0, Kyrax3), {ReadingStep::counts(-5)}),
        probeReading(moduleSpec(ModuleKind::DP, "BURSTUNDER", 0, Kyrax3), {ReadingStep::underRange()}),
        probeReading(moduleSpec(ModuleKind::DP, "BURSTOVER0", 0, Kyrax3), {ReadingStep::overRange()}),
        probeReading(moduleSpec(ModuleKind::DP, "BURSTERROR", 0, Kyrax3), {ReadingStep::moduleError(7)}),
    });
    // Starts at -1 so the test can tell that Readburst wrote the count, including when the result
    // is 0.
    int count = -1;

    EXPECT_EQ(s->network->Readburst(count), 0);

    EXPECT_EQ(count, 5);
    // A single 'T' request carries the number of modules read, 5, so the whole burst is one
    // exchange.
    EXPECT_EQ(payloadsOf(s->controller(), "T"), (std::vector<Bytes>{{'T', 5}}));
    struct Expected {
        const char* identity;
        eKyraxErrors error;
        int counts;
    };
    // BURSTERROR is checked separately below, because its accessors throw instead of returning.
    // The expected counts are 16384 for an over-range reading and 0 for an under-range one. Units
    // are compared through the module's ReadType, so they follow whatever counts were stored.
    const std::vector<Expected> expected = {
        {"BURSTVALUE", eKyraxErrors(0), 1234},
        {"BURSTMINUS", eKyraxErrors(0), -5},
        {"BURSTUNDER", eKyraxErrors::UnderRange, 0},
        {"BURSTOVER0", eKyraxErrors::OverRange, 16384},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.identity);
        KyraxModule* m = s->network->GetModuleByID(e.identity);
        EXPECT_EQ(m->LastReadburst_Error(), e.error);
        EXPECT_EQ(m->LastReadburst_InCounts(), e.counts);
        EXPECT_DOUBLE_EQ(m->LastReadburst_InUnitsOfMeasure(), m->ReadType()->Read(e.counts));
    }
    KyraxModule* failed = s->network->GetModuleByID("BURSTERROR");
    // The module error 7 is stored as 0x2107. Both value accessors then throw with that same code
    // instead of returning a number.
    EXPECT_EQ(int(failed->LastReadburst_Error()), 0x2107);
    EXPECT_EQ(errorCodeOf([&] { failed->LastReadburst_InCounts(); }), 0x2107);
    EXPECT_EQ(errorCodeOf([&] { failed->LastReadburst_InUnitsOfMeasure(); }), 0x2107);
}

TEST(Readburst, OnlyTheLeadingCapableModulesAreRead)
{
    // The order is capable, not capable, capable. Only module 0 counts as leading. The third
    // module is capable but comes after a gap, so it is not read.
    auto s = networkOf({moduleSpec(ModuleKind::DP, "LEADGEN3A1", 0, Kyrax3),
                        moduleSpec(ModuleKind::DP, "LEADGEN2B2", 0, Kyrax2),
                        moduleSpec(ModuleKind::DP, "LEADGEN3A3", 0, Kyrax3)});
    int count = -1;

    EXPECT_EQ(s->network->Readburst(count), 0);

    EXPECT_EQ(count, 1);
    EXPECT_EQ(payloadsOf(s->controller(), "T"), (std::vector<Bytes>{{'T', 1}}));
    EXPECT_EQ(s->network->GetModule(0)->LastReadburst_Error(), eKyraxErrors(0));
    // Modules 1 and 2 were never part of the burst, so they hold no data and their accessors
    // refuse.
    for (unsigned i : {1u, 2u})
        EXPECT_EQ(refusalOf([&] { s->network->GetModule(i)->LastReadburst_Error(); }),
                  "No readburst data available.");
}

TEST(Readburst, FirstModuleNotCapableSendsNothing)
{
    // With a non-capable first module nothing is sent at all. The result is still 0 with a count
    // of 0, so an empty burst is not an error.
    auto s = networkOf({moduleSpec(ModuleKind::DP, "FIRSTGEN2B", 0, Kyrax2),
                        moduleSpec(ModuleKind::DP, "SECONDGEN3", 0, Kyrax3)});
    int count = -1;

    EXPECT_EQ(s->network->Readburst(count), 0);

    EXPECT_EQ(count, 0);
    EXPECT_TRUE(modulePayloads(s->controller()).empty());
    for (unsigned i : {0u, 1u}) {
        KyraxModule* m = s->network->GetModule(i);
        EXPECT_EQ(refusalOf([&] { m->LastReadburst_Error(); }), "No readburst data available.");
        EXPECT_EQ(refusalOf([&] { m->LastReadburst_InCounts(); }), "No readburst data available.");
        EXPECT_EQ(refusalOf([&] { m->LastReadburst_InUnitsOfMeasure(); }), "No readburst data available.");
    }
}

// The controller's own refusal must not look like "nothing to read".
TEST(Readburst, ControllerWithoutReadburstRefusesAndSendsNothing)
{
    // The version word is set on a serial controller. Both modules are Kyrax3, yet the network
    // reports no readburst capability and a capable count of 0.
    constexpr int LastVersionWithoutReadburst = 150;
    kyraxsim::ControllerSpec controller = serialController({moduleSpec(ModuleKind::DP, "OLDCTRL3A1", 0, Kyrax3),
                                                            moduleSpec(ModuleKind::DP, "OLDCTRL3A2", 0, Kyrax3)});
    controller.versionWord = LastVersionWithoutReadburst;
    SimulatedNetwork s(controller);
    s.findModules();
    ASSERT_EQ(s.network->ModuleCount(), 2);
    EXPECT_FALSE(s.network->ReadBurstCapable());
    EXPECT_EQ(s.network->ReadBurstCapableCount(), 0);
    int count = -1;

    // Unlike the not-capable-first-module case, Readburst throws here instead of returning 0 with
    // a count of 0.
    EXPECT_EQ(refusalOf([&] { s.network->Readburst(count); }),
              "Controller is not readburst capable. Read the modules one at a time.");

    EXPECT_TRUE(modulePayloads(s.controller()).empty());
    EXPECT_EQ(refusalOf([&] { s.network->GetModule(0)->LastReadburst_Error(); }), "No readburst data available.");
}

TEST(Readburst, EmptyNetworkReadsNothing)
{
    // clearTrace drops the connection's own traffic, so the emptiness check below sees only what
    // Readburst sent.
    SimulatedNetwork s(ethernetController({}));
    s.controller().clearTrace();
    int count = -1;
    EXPECT_EQ(s.network->Readburst(count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(modulePayloads(s.controller()).empty());
}

// Both cases run one after the other on the same network, so each case starts from the state the
// previous one's recovery left.
TEST(Readburst, FailedExchangeIsStoredForEveryModuleRead)
{
    auto s = networkOf({moduleSpec(ModuleKind::DP, "FAILGEN3A1", 0, Kyrax3),
                        moduleSpec(ModuleKind::DP, "FAILGEN3A2", 0, Kyrax3)});
    struct Case {
        const char* name;
        std::function<void(kyraxsim::FaultInjector)> fault;
        // Exchanges that still fail afterwards: the rest of a cut answer is
        // taken for the next answer once before the stream is in step again.
        int failuresAfter;
    };
    // In the second case the corrupted byte makes the answer header claim one byte, as the inline
    // comment says. The echo of the request arrives but the readings do not.
    const std::vector<Case> cases = {
        {"no answer", [](kyraxsim::FaultInjector f) { f.dropNextAnswers(1); }, 0},
        // The header claims one byte: the echo arrives, the readings do not.
        {"answer shorter than the modules read", [](kyraxsim::FaultInjector f) { f.corruptNextByte(1, 0x08); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(s->controller().faults());
        int count = -1;

        // A failed exchange returns 255. The count is still 2, the number of modules that were in
        // the request. Each of those modules stores Timeout, and its counts accessor throws 255.
        EXPECT_EQ(s->network->Readburst(count), 255);

        EXPECT_EQ(count, 2);
        for (unsigned i : {0u, 1u}) {
            KyraxModule* m = s->network->GetModule(i);
            EXPECT_EQ(m->LastReadburst_Error(), eKyraxErrors::Timeout);
            EXPECT_EQ(errorCodeOf([&] { m->LastReadburst_InCounts(); }), 255);
        }
        // Runs the exchanges that the cut answer still spoils. A clean burst must then return 0
        // and overwrite module 1's stored Timeout with no error.
        for (int i = 0; i < c.failuresAfter; ++i)
            s->network->Readburst(count);
        EXPECT_EQ(s->network->Readburst(count), 0);
        EXPECT_EQ(s->network->GetModule(1)->LastReadburst_Error(), eKyraxErrors(0));
    }
}

// From 63 modules on, the answer no longer fits the short controller header.
TEST(Readburst, SixtyFourModulesUseTheLongAnswerHeader)
{
    // Builds 64 capable modules whose constant readings are 10 * i - 300, which runs from -300 to
    // 330.
    std::vector<kyraxsim::ModuleSpec> modules;
    for (int i = 0; i < 64; ++i) {
        // Each ID is "LONG" followed by six digits, from LONG100000 to LONG100063.
        kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::DP, "LONG" + std::to_string(100000 + i), 0, Kyrax3);
        m.reading = kyraxsim::ReadingSource::constant(10.0 * i - 300.0);
        modules.push_back(m);
    }
    auto s = networkOf(modules);
    int count = -1;

    EXPECT_EQ(s->network->Readburst(count), 0);

    EXPECT_EQ(count, 64);
    // Looks at every received frame whose fifth byte is 'T'; the last such frame decides. Bytes 1
    // and 2 are both 1, which gives 1 * 256 + 1 = 257 in either byte order.
    bool longRequest = false;
    for (const kyraxsim::TraceEntry& e : s->controller().trace())
        if (e.direction == kyraxsim::TraceEntry::Direction::Received && e.bytes.size() > 4 && e.bytes[4] == 'T')
            longRequest = e.bytes[0] == 0x20 && e.bytes[1] == 1 && e.bytes[2] == 1; // reply length 257
    EXPECT_TRUE(longRequest);
    for (int i = 0; i < 64; ++i) {
        KyraxModule* m = s->network->GetModule(unsigned(i));
        EXPECT_EQ(m->LastReadburst_Error(), eKyraxErrors(0)) << i;
        // Each module must read exactly 10 * i - 300, for example -300 for module 0 and 330 for
        // module 63. This checks that negative counts and the order of modules survive the long
        // answer.
        EXPECT_EQ(m->LastReadburst_InCounts(), 10 * i - 300) << i;
    }
}

} // namespace
