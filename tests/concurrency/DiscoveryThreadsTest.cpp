// Discovery from several threads at once: notifies started and cancelled
// together, two searches side by side, and a collection started while a
// search runs. The network takes the operations one at a time: a second
// waits for the first, or is refused with its message while the first owns
// the network, and every search ends with all modules found and the speed
// restored.
#include "Refusals.h"
#include "SimulatedNetwork.h"
#include "Together.h"

#include "KyraxModule.h"
#include "ModuleDifference.h"
#include "NetworkDifference.h"

#include <set>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

constexpr int Kyrax3 = 150;
const char* const NotIdleForNotify = "Network must be connected and idle before commencing an Kyrax Identify";
const char* const NotIdleForIdentify = "Network must be idle before commencing an identify operation.";
const char* const NotIdleForDifference = "Cannot start a difference operation whilst performing an kyrax operation";

kyraxsim::ControllerSpec probes(const std::vector<std::string>& identities)
{
    std::vector<kyraxsim::ModuleSpec> modules;
    for (const std::string& identity : identities)
        modules.push_back(moduleSpec(ModuleKind::DP, identity, 0, Kyrax3));
    return ethernetController(std::move(modules));
}

std::vector<std::string> identitiesOf(KyraxNetwork& network)
{
    std::vector<std::string> identities;
    for (int i = 0; i < network.ModuleCount(); ++i)
        identities.push_back(network.GetModule(unsigned(i))->ModuleID());
    return identities;
}

TEST(DiscoveryThreads, NotifiesBegunAndCancelledTogether)
{
    SimulatedNetwork s(probes({"NOTIFYTH01"}));
    s.network->setNetSpeed(eNetSpeed::High);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string begun[2];
        runTogether({[&] { begun[0] = refusalOf([&] { s.network->BeginNotifying(); }); },
                     [&] { begun[1] = refusalOf([&] { s.network->BeginNotifying(); }); }});
        // One notify runs; the other was refused, not started beside it.
        EXPECT_EQ(std::multiset<std::string>(begun, begun + 2),
                  (std::multiset<std::string>{NotIdleForNotify, "nothing thrown"}));
        EXPECT_TRUE(s.network->Notifying());

        std::string cancelled[2];
        runTogether({[&] { cancelled[0] = refusalOf([&] { s.network->CancelNotifying(); }); },
                     [&] { cancelled[1] = refusalOf([&] { s.network->CancelNotifying(); }); }});
        EXPECT_EQ(cancelled[0], "nothing thrown");
        EXPECT_EQ(cancelled[1], "nothing thrown");
        EXPECT_FALSE(s.network->Notifying());
        EXPECT_EQ(s.network->Configuration()->OperationState, eOperationState::Idle);
        EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
        EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::High);
    }
    EXPECT_EQ(s.network->ModuleCount(), 0);
}

TEST(DiscoveryThreads, TwoSearchesSideBySideFindEachModuleOnce)
{
    const std::vector<std::string> bench = {"SEARCHTH01", "SEARCHTH02", "SEARCHTH03"};
    SimulatedNetwork s(probes(bench));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        s.addressModules();
        int added[2] = {-1, -1};
        std::string refused[2];
        runTogether({[&] { refused[0] = refusalOf([&] { added[0] = s.network->FindHotswapped(); }); },
                     [&] { refused[1] = refusalOf([&] { added[1] = s.network->FindHotswapped(); }); }});
        EXPECT_EQ(refused[0], "nothing thrown");
        EXPECT_EQ(refused[1], "nothing thrown");
        // The second search waited for the first and found nothing new.
        EXPECT_EQ(std::multiset<int>(added, added + 2), (std::multiset<int>{0, 3}));
        EXPECT_EQ(identitiesOf(*s.network), bench);
        s.network->ClearModules();
    }
}

TEST(DiscoveryThreads, CollectionStartedDuringASearchIsRefused)
{
    // One module to collect from, and two more plugged in for each round.
    const std::vector<std::string> bench = {"COLLECTS01", "COLLECTS02", "COLLECTS03", "COLLECTS04",
                                            "COLLECTS05", "COLLECTS06", "COLLECTS07"};
    constexpr int PluggedPerRound = 2;
    SimulatedNetwork s(probes(bench));
    s.controller().module(0).setAddress(1);
    ASSERT_EQ(s.network->FindHotswapped(), 1);
    s.network->GetModule(0)->Difference()->setEnabled(true);
    s.network->setNetSpeed(eNetSpeed::High);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int present = 1 + PluggedPerRound * (round + 1);
        for (int i = present - PluggedPerRound; i < present; ++i)
            s.controller().module(std::size_t(i)).setAddress(i + 1);
        std::atomic<bool> stop{false};
        std::set<std::string> unexpected;
        int added = -1;
        std::set<std::string> collections;

        runTogether({
            [&] {
                // Refused while a collection of the other thread runs; tried
                // again until it gets the network.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (std::chrono::steady_clock::now() < deadline) {
                    const std::string refusal = refusalOf([&] { added = s.network->FindHotswapped(); });
                    if (refusal == "nothing thrown")
                        break;
                    if (refusal != NotIdleForIdentify) {
                        unexpected.insert(refusal);
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                stop = true;
            },
            [&] {
                untilStopped(stop, [&] {
                    collections.insert(refusalOf([&] {
                        s.network->Difference()->Start();
                        s.network->Difference()->Stop();
                    }));
                    // Leaves the network idle for a moment, for the search.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
            },
        });

        EXPECT_EQ(unexpected, std::set<std::string>{});
        EXPECT_EQ(added, PluggedPerRound);
        for (const std::string& outcome : collections)
            EXPECT_TRUE(outcome == "nothing thrown" || outcome == NotIdleForDifference) << outcome;
        EXPECT_EQ(identitiesOf(*s.network), std::vector<std::string>(bench.begin(), bench.begin() + present));
        // The search ended at the speed it found, as no collection cut in.
        EXPECT_EQ(s.network->NetSpeed(), eNetSpeed::High);
        EXPECT_EQ(s.controller().busSpeed(), kyraxsim::Speed::High);
        EXPECT_EQ(s.network->Configuration()->OperationState, eOperationState::Idle);
    }
}

} // namespace
