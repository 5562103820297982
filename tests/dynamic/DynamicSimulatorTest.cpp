// The dynamic settings and Prepare on a network of simulated probes behind an
// "ETH2" controller: the validators see the real capability rules, and the
// modules are seen taking their dynamic mode.
#include "SimulatedNetwork.h"

#include "KyraxDynamic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace KyraxLibrary;
using namespace KyraxTest;

namespace {

// Builds a controller of `count` DP modules named DPDYN00010 upward (nine give DPDYN00010 to
// DPDYN00018), each with 0 and 160 as further spec values.
kyraxsim::ControllerSpec probes(int count)
{
    std::vector<kyraxsim::ModuleSpec> modules;
    for (int i = 0; i < count; ++i)
        modules.push_back(moduleSpec(kyraxsim::ModuleKind::DP, "DPDYN000" + std::to_string(10 + i), 0, 160));
    return ethernetController(modules);
}

} // namespace

TEST(DynamicOnSimulator, ValidationAndPrepare)
{
    SimulatedNetwork sim(probes(9));
    sim.findModules();
    KyraxNetwork& network = *sim.network;
    KyraxDynamic& d = *network.Dynamic();
    ASSERT_TRUE(network.DynamicCapable());

    // MinimumInterval depends on both the module count and the network speed: for four modules the
    // test expects 824 at the starting speed and 256 once it is High.
    d.setNumberOfModules(4);
    EXPECT_EQ(d.MinimumInterval(), 824) << "at Low";
    network.setNetSpeed(eNetSpeed::High);
    EXPECT_EQ(d.MinimumInterval(), 256) << "at High";

    d.setNumberOfModules(9);
    // setEnabled checks the module count against the rate's limit and throws runtime_error. The
    // message, with its trailing newline, is compared exactly.
    try {
        d.setEnabled(true);
        ADD_FAILURE() << "nine modules at 4 kHz must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Too Many modules for this dynamic mode.\n");
    }
    // A refused enable leaves the collection disabled.
    EXPECT_FALSE(d.Enabled());

    d.setNumberOfModules(8);
    d.setEnabled(true);
    // Prepare succeeds only on an enabled collection. It moves the state to Prepared and sets the
    // dynamic mode on each module in the collection.
    d.Prepare();
    EXPECT_EQ(d.DynamicState(), eDynamicState::Prepared);
    kyraxsim::ControllerHandle controller = sim.controller();
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(controller.module(i).state().dynamicMode, 62) << "module " << i;
    EXPECT_EQ(controller.module(8).state().dynamicMode, 0) << "the ninth module is not in the collection";

    // A second Prepare while already Prepared is refused. Changing the rate drops the state back
    // to Inactive, so the next Prepare goes through and sets module 0 to mode 63 with value 8.
    EXPECT_THROW(d.Prepare(), std::runtime_error);
    d.setDynamicRate(eDynamicRate::Dynamic2Custom);
    EXPECT_EQ(d.DynamicState(), eDynamicState::Inactive);
    d.Prepare();
    EXPECT_EQ(controller.module(0).state().dynamicMode, 63);
    EXPECT_EQ(controller.module(0).state().dynamicValue, 8);
}
