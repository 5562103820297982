// How controller and module abilities combine, and what a module is granted.
#include "detail/NetworkAbilityRules.h"

#include <gtest/gtest.h>

using namespace KyraxLibrary;
using namespace KyraxLibrary::detail;
using Speeds = std::vector<eNetSpeed>;

namespace {

// The one dynamic flag sets both dynamic and dynamic2, so a module either has both or neither.
ModuleAbilities module(Speeds speeds, bool dynamic = false, bool buffered = false, bool readburst = false)
{
    ModuleAbilities m;
    m.speeds = std::move(speeds);
    m.dynamic = dynamic;
    m.dynamic2 = dynamic;
    m.buffered = buffered;
    m.readburst = readburst;
    return m;
}

// The controller's order: Low, High, UltraHigh.
const Speeds all{eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh};

TEST(CombinedAbilities, SpeedsKeepTheControllerOrderAndNeedEveryModule)
{
    // With no modules the controller's list is returned unchanged. Otherwise a speed stays only if
    // every module has it, in controller order: the second module lacks UltraHigh, leaving Low and
    // High.
    EXPECT_EQ(CommonSpeeds(all, {}), all);
    EXPECT_EQ(CommonSpeeds(all, {module({eNetSpeed::UltraHigh, eNetSpeed::Low, eNetSpeed::High}),
                                 module({eNetSpeed::High, eNetSpeed::Low})}),
              (Speeds{eNetSpeed::Low, eNetSpeed::High}));
    // A module's extra speeds never add to the controller's list.
    EXPECT_EQ(CommonSpeeds({eNetSpeed::Low}, {module(all)}), Speeds{eNetSpeed::Low});
}

TEST(CombinedAbilities, DynamicNeedsTheControllerAndEveryModule)
{
    // With no modules the controller's flag alone decides.
    EXPECT_TRUE(AllDynamic(true, {}));
    EXPECT_FALSE(AllDynamic(false, {}));
    EXPECT_FALSE(AllDynamic(true, {module(all, true), module(all, false)}));
    // Both modules are dynamic2 because the helper sets it along with dynamic.
    EXPECT_TRUE(AllDynamic2(true, {module(all, true), module(all, true)}));
}

TEST(CombinedAbilities, BufferedNeedsNoModuleOrAnyOne)
{
    // An empty list counts as buffered; otherwise one buffered module is enough.
    EXPECT_TRUE(AnyBuffered({}));
    EXPECT_FALSE(AnyBuffered({module({eNetSpeed::Low})}));
    EXPECT_TRUE(AnyBuffered({module(all), module(all, false, true)}));
}

TEST(CombinedAbilities, ReadburstCountsLeadingModules)
{
    const auto yes = module(all, false, false, true);
    const auto no = module(all);
    // The count runs from the front and stops at the first module without readburst: {yes, no,
    // yes} gives 1. A controller without readburst gives 0 whatever the modules hold.
    EXPECT_EQ(LeadingReadburstCount(true, {yes, no, yes}), 1);
    EXPECT_EQ(LeadingReadburstCount(true, {yes, yes}), 2);
    EXPECT_EQ(LeadingReadburstCount(true, {no, yes}), 0);
    EXPECT_EQ(LeadingReadburstCount(false, {yes, yes}), 0);
}

// One `master` value is checked against both the dynamic-master and buffered-master grants.
struct GrantCase {
    const char* name;
    ModuleDescription module;
    bool hotSwap, readburst, buffered, dynamic, dynamic2, master, getStatus;
    Speeds speeds;
};

// The DIOM, EIM and AIM flags follow from the type, while the DP, DIM and DIOM-base flags come
// from the arguments.
ModuleDescription describe(eGeneration generation, eModuleType type, bool dp = false, bool dim = false,
                           bool diomBase = false, const char* deviceType = "")
{
    ModuleDescription d;
    d.generation = generation;
    d.type = type;
    d.isDP = dp;
    d.isDIM = dim;
    d.isDIOMBase = diomBase;
    d.isDIOM = type == eModuleType::DIOM;
    d.isEIM = type == eModuleType::EIM;
    d.isAIM = type == eModuleType::AIM;
    d.deviceType = deviceType;
    return d;
}

class ModuleGrant : public testing::TestWithParam<GrantCase> {};

TEST_P(ModuleGrant, FollowsGenerationAndKind)
{
    const GrantCase& c = GetParam();
    const ModuleCapabilities g = CapabilitiesFor(c.module);
    EXPECT_EQ(g.hotSwapCapable, c.hotSwap);
    EXPECT_EQ(g.readburstCapable, c.readburst);
    EXPECT_EQ(g.bufferedCapable, c.buffered);
    EXPECT_EQ(g.dynamicCapable, c.dynamic);
    EXPECT_EQ(g.dynamic2Capable, c.dynamic2);
    EXPECT_EQ(g.dynamicMasterCapable, c.master);
    EXPECT_EQ(g.bufferedMasterCapable, c.master);
    EXPECT_EQ(g.getStatusCapable, c.getStatus);
    EXPECT_EQ(g.speeds, c.speeds);
}

const Speeds low{eNetSpeed::Low};
const Speeds lowHigh{eNetSpeed::Low, eNetSpeed::High};

// Generation value 7 is granted the same as a classic probe: only get-status at Low speed. The
// 940572-1 device type takes hot swap away from an otherwise plain third-generation probe. Of the
// third-generation digital I/O modules, only DIO2 gets the master grants.
INSTANTIATE_TEST_SUITE_P(
    Generations, ModuleGrant,
    testing::Values(
        GrantCase{"ClassicProbe", describe(eGeneration::Classic, eModuleType::DP, true), false, false, false, false,
                  false, false, true, low},
        GrantCase{"UnknownGeneration", describe(eGeneration(7), eModuleType::DP, true), false, false, false, false,
                  false, false, true, low},
        GrantCase{"SecondGenerationProbe", describe(eGeneration::Kyrax2_B, eModuleType::DP, true), false, false,
                  false, true, false, false, true, lowHigh},
        GrantCase{"SecondGenerationEncoderLE", describe(eGeneration::Kyrax2_A, eModuleType::LE), false, false, false,
                  false, false, false, true, lowHigh},
        GrantCase{"SecondGenerationDigitalIO", describe(eGeneration::Kyrax2_B, eModuleType::DIOM, false, false, true),
                  false, false, false, true, false, false, false, lowHigh},
        GrantCase{"ThirdGenerationProbe", describe(eGeneration::Kyrax3, eModuleType::DP, true), true, true, true,
                  true, true, false, true, all},
        GrantCase{"ThirdGenerationProbe940572", describe(eGeneration::Kyrax3, eModuleType::DP, true, false, false,
                                                         "940572-1 DP "),
                  false, true, true, true, true, false, true, all},
        GrantCase{"ThirdGenerationDigitalInput", describe(eGeneration::Kyrax3, eModuleType::DIM, false, true), true,
                  true, false, false, true, false, true, all},
        GrantCase{"ThirdGenerationEncoderInterface", describe(eGeneration::Kyrax3, eModuleType::EIM), true, true,
                  false, true, true, true, true, all},
        GrantCase{"ThirdGenerationDigitalIO2", describe(eGeneration::Kyrax3, eModuleType::DIO2, false, false, true),
                  true, true, true, true, true, true, true, all},
        GrantCase{"ThirdGenerationFirstDigitalIO", describe(eGeneration::Kyrax3, eModuleType::DIOM, false, false, true),
                  true, true, true, true, true, false, true, all}),
    [](const testing::TestParamInfo<GrantCase>& info) { return std::string(info.param.name); });

// Third-generation DP grants start with three resolutions and nine averagings from 1 to 256.
TEST(ModuleGrant, NewFormatGainsResolutionsAndAveraging)
{
    ModuleDescription d = describe(eGeneration::Kyrax3, eModuleType::DP, true);
    const ModuleCapabilities fresh = CapabilitiesFor(d);
    EXPECT_EQ(fresh.resolutions, (std::vector<eResolution>{eResolution::res14Bit, eResolution::res16Bit,
                                                           eResolution::res18Bit}));
    ASSERT_EQ(fresh.averaging.size(), 9u);
    EXPECT_EQ(fresh.averaging.front(), eAveraging::average1);
    EXPECT_EQ(fresh.averaging.back(), eAveraging::average256);
    // Marking the same description as old format empties both lists.
    d.oldFormat = true;
    const ModuleCapabilities old = CapabilitiesFor(d);
    EXPECT_TRUE(old.resolutions.empty());
    EXPECT_TRUE(old.averaging.empty());
}

} // namespace
