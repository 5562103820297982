// A network used from several threads while one of them disconnects,
// reconnects and rediscovers it: the other threads' operations either run
// whole or are refused with their message, queries never meet a module being
// destroyed, and once Disconnect() returns nothing talks to the controller.
#include "Refusals.h"
#include "SimulatedNetwork.h"
#include "Together.h"

#include "KyraxModule.h"

#include <algorithm>
#include <set>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

constexpr int Kyrax3 = 150;
const std::vector<std::string> Identities = {"THREADS001", "THREADS002", "THREADS003"};
const std::vector<eNetSpeed> EverySpeed = {eNetSpeed::Low, eNetSpeed::High, eNetSpeed::UltraHigh};

kyraxsim::ControllerSpec threeProbes()
{
    std::vector<kyraxsim::ModuleSpec> modules;
    for (const std::string& identity : Identities)
        modules.push_back(moduleSpec(ModuleKind::DP, identity, 0, Kyrax3));
    return ethernetController(std::move(modules));
}

kyraxsim::Speed busSpeedOf(eNetSpeed speed) { return kyraxsim::Speed(int(speed)); }

// What the other threads saw that they should not have; empty when all
// went as the thread rule promises.
class Findings {
public:
    void add(const std::string& finding)
    {
        std::lock_guard l(lock);
        found.insert(finding);
    }
    // A refusal is fine when its message is one of `allowed`.
    void refusal(const std::function<void()>& operation, const std::set<std::string>& allowed)
    {
        const std::string message = refusalOf(operation);
        if (message != "nothing thrown" && allowed.count(message) == 0)
            add("unexpected refusal: " + message);
    }
    std::set<std::string> all() const
    {
        std::lock_guard l(lock);
        return found;
    }

private:
    mutable std::mutex lock;
    std::set<std::string> found;
};

const std::set<std::string> Unconnected = {"Not connected to Kyrax."};

// The ways a network loses its modules and gets them back, one per round of
// the churning thread (every module reset costs the bus half a second).
const std::vector<std::pair<const char*, std::function<void(KyraxNetwork&)>>> Churns = {
    {"Disconnect then Connect",
     [](KyraxNetwork& network) {
         network.Disconnect();
         network.Connect();
     }},
    {"Connect of a connected network", [](KyraxNetwork& network) { network.Connect(); }},
};

TEST(NetworkThreads, QueriesAndOperationsMeetDisconnectAndConnect)
{
    SimulatedNetwork s(threeProbes());
    s.findModules();
    std::atomic<bool> stop{false};
    Findings findings;
    std::vector<int> added;

    runTogether({
        [&] {
            for (const auto& [name, churn] : Churns) {
                findings.refusal([&] { churn(*s.network); }, {});
                s.addressModules();
                added.push_back(s.network->FindHotswapped());
            }
            stop = true;
        },
        [&] {
            untilStopped(stop, [&] {
                int count = -1;
                findings.refusal(
                    [&] {
                        const int status = s.network->Readburst(count);
                        if (status != 0 || count < 0 || count > 3)
                            findings.add("readburst status " + std::to_string(status) + ", count " +
                                         std::to_string(count));
                    },
                    Unconnected);
            });
        },
        [&] {
            untilStopped(stop, [&] {
                if (s.network->AvailableSpeeds() != EverySpeed)
                    findings.add("available speeds changed");
                const int count = s.network->ModuleCount();
                if (count < 0 || count > 3 || s.network->ReadBurstCapableCount() > 3)
                    findings.add("module count " + std::to_string(count));
                for (std::size_t i = 0; i < Identities.size(); ++i) {
                    const int index = s.network->GetModuleIndexByID(Identities[i]);
                    if (index != -1 && index != int(i))
                        findings.add(Identities[i] + " found at " + std::to_string(index));
                }
                s.network->DynamicCapable();
                s.network->BufferedCapable();
            });
        },
        [&] {
            eNetSpeed next = eNetSpeed::High;
            untilStopped(stop, [&] {
                findings.refusal([&] { s.network->setNetSpeed(next); }, Unconnected);
                next = next == eNetSpeed::High ? eNetSpeed::Low : eNetSpeed::High;
            });
        },
    });

    EXPECT_EQ(findings.all(), std::set<std::string>{});
    // Each rediscovery ran whole, at Low, unbothered by the speed changes of
    // the other thread.
    EXPECT_EQ(added, (std::vector<int>{3, 3}));
    ASSERT_EQ(s.network->ModuleCount(), 3);
    for (std::size_t i = 0; i < Identities.size(); ++i)
        EXPECT_EQ(s.network->GetModule(unsigned(i))->ModuleID(), Identities[i]);
    EXPECT_EQ(s.controller().busSpeed(), busSpeedOf(s.network->NetSpeed()));
}

TEST(NetworkThreads, NothingReachesTheControllerAfterDisconnect)
{
    SimulatedNetwork s(threeProbes());
    s.findModules();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            s.network->Connect();
            ASSERT_TRUE(s.network->IsConnected());
        }
        std::atomic<bool> stop{false};
        std::atomic<int> changes{0};
        Findings findings;

        runTogether({
            [&] {
                // The speed changes of the other thread are under way.
                if (!waitUntil([&] { return changes > 0; }))
                    findings.add("no speed change before the disconnect");
                s.network->Disconnect();
                stop = true;
            },
            [&] {
                eNetSpeed next = eNetSpeed::High;
                untilStopped(stop, [&] {
                    findings.refusal(
                        [&] {
                            s.network->setNetSpeed(next);
                            ++changes;
                        },
                        Unconnected);
                    next = next == eNetSpeed::High ? eNetSpeed::Low : eNetSpeed::High;
                });
            },
        });

        EXPECT_EQ(findings.all(), std::set<std::string>{});
        EXPECT_FALSE(s.network->IsConnected());
        // The controller sees the connection go and no new one come.
        EXPECT_TRUE(waitUntil([&] { return s.controller().connectionCount() == 0; }, std::chrono::seconds(3)))
            << s.controller().connectionCount() << " connection(s) still open";
    }
}

} // namespace
