// Modules and a network's texts used from several threads while another one
// changes them: a reading of a module that stays on the network answers with
// that module's value while the others are renumbered or taken out, a reading
// sees one resolution whole while it changes, and the network's texts read
// either as they were or as they became, never torn.
#include "Refusals.h"
#include "SimulatedNetwork.h"
#include "Together.h"

#include "KyraxModule.h"
#include "KyraxModuleDP.h"

#include <cmath>
#include <map>
#include <set>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

// Passed as the last argument of moduleSpec for every probe in this file.
constexpr int Kyrax3 = 150;
// The only refusal a reading may meet while ApplyRemap or DeleteModule holds the network; any
// other refusal text is recorded as a finding.
const std::string BusyRead = "Cannot perform an kyrax read during an kyrax operation";

// The reading source is constant, so a reading of this module should give `counts` wherever the
// module sits on the bus.
kyraxsim::ModuleSpec steadyProbe(const std::string& identity, double counts)
{
    kyraxsim::ModuleSpec m = moduleSpec(ModuleKind::DP, identity, 0, Kyrax3);
    m.reading = kyraxsim::ReadingSource::constant(counts);
    return m;
}

// What the reading threads saw that they should not have.
class Findings {
public:
    // Guarded by the mutex because the changing thread and several reading threads add at once;
    // the set keeps one copy of a finding that repeats on every pass.
    void add(const std::string& finding)
    {
        std::lock_guard l(lock);
        found.insert(finding);
    }
    // Returns a copy taken under the lock, so the caller compares a settled set.
    std::set<std::string> all() const
    {
        std::lock_guard l(lock);
        return found;
    }

private:
    // Mutable so that the const all() can still take the lock.
    mutable std::mutex lock;
    std::set<std::string> found;
};

// Modules that stay on the network, with the counts each one reads, and
// modules that are taken out one per round.
const std::map<std::string, int> Staying = {{"STAYING001", 1100}, {"STAYING002", 2200}};
// One leaving module is deleted per round of the changing thread, so the test runs Leaving.size()
// rounds, three here.
const std::vector<std::string> Leaving = {"LEAVING001", "LEAVING002", "LEAVING003"};

kyraxsim::ControllerSpec stayingAndLeaving()
{
    // Interleaved, so that every deletion and every remap moves a staying
    // module.
    return ethernetController({steadyProbe(Leaving[0], 10), steadyProbe("STAYING001", 1100),
                               steadyProbe(Leaving[1], 30), steadyProbe("STAYING002", 2200),
                               steadyProbe(Leaving[2], 50)});
}

// Gives the modules the reverse of their order at the next ApplyRemap.
void reverseOrder(KyraxNetwork& network)
{
    // The count is read once. With five modules, index 0 gets remap index 4 and index 4 gets 0.
    const int count = network.ModuleCount();
    for (int i = 0; i < count; ++i)
        network.GetModule(unsigned(i))->setRemapIndex(count - 1 - i);
}

TEST(ModuleThreads, ReadingsAnswerForTheirModuleWhileAddressesMove)
{
    SimulatedNetwork s(stayingAndLeaving());
    s.findModules();
    ASSERT_EQ(s.network->ModuleCount(), 5);
    // The staying modules' pointers are taken once, before the threads start, and the readers keep
    // using them through every remap and deletion.
    std::vector<KyraxModule*> staying;
    for (const auto& [identity, counts] : Staying)
        staying.push_back(s.network->GetModuleByID(identity));
    // GetModuleByID gives null for an identity it does not find; neither staying module may be
    // missing.
    ASSERT_EQ(std::count(staying.begin(), staying.end(), nullptr), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> readings{0};
    Findings findings;
    const auto readStaying = [&] {
        untilStopped(stop, [&] {
            for (KyraxModule* module : staying) {
                // The five modules found at the start hold addresses 1 to 5; any value outside
                // that range is a finding.
                const int address = module->Address();
                if (address < 1 || address > 5)
                    findings.add(module->ModuleID() + " at address " + std::to_string(address));
                // After ApplyRemap the index is -1, as the checks at the end expect; while
                // reverseOrder's indices are set it is 0 to 4. Anything else is a finding.
                const int remap = module->RemapIndex();
                if (remap < -1 || remap > 4)
                    findings.add(module->ModuleID() + " remap index " + std::to_string(remap));
                // A reading counts only when it returns a value. A BusyRead refusal is expected
                // while a change holds the network and is not a finding.
                const std::string refusal = refusalOf([&] {
                    const int counts = module->ReadingInCounts();
                    ++readings;
                    if (counts != Staying.at(module->ModuleID()))
                        findings.add(module->ModuleID() + " read " + std::to_string(counts));
                });
                if (refusal != "nothing thrown" && refusal != BusyRead)
                    findings.add(module->ModuleID() + " refused: " + refusal);
            }
        });
    };

    // One changing thread runs against two reading threads of the same staying modules.
    runTogether({
        [&] {
            for (std::size_t round = 0; round < Leaving.size(); ++round) {
                // The readers are under way before each change.
                const int before = readings;
                if (!waitUntil([&] { return readings > before; }))
                    findings.add("no reading before round " + std::to_string(round));
                reverseOrder(*s.network);
                // refusalOf gives "nothing thrown" on success, so the outcomes of the changes go
                // into the same set as the findings. A clean run leaves only that one string.
                findings.add(refusalOf([&] { s.network->ApplyRemap(); }));
                findings.add(refusalOf([&] { s.network->DeleteModule(Leaving[round]); }));
            }
            stop = true;
        },
        readStaying,
        readStaying,
    });

    EXPECT_EQ(findings.all(), std::set<std::string>{"nothing thrown"});
    // The list, the modules' addresses and the bus agree.
    ASSERT_EQ(s.network->ModuleCount(), int(Staying.size()));
    for (int i = 0; i < s.network->ModuleCount(); ++i) {
        KyraxModule* module = s.network->GetModule(unsigned(i));
        EXPECT_EQ(module->Address(), i + 1);
        EXPECT_EQ(module->RemapIndex(), -1);
        EXPECT_EQ(s.module(module->ModuleID()).address(), i + 1);
        EXPECT_EQ(module->ReadingInCounts(), Staying.at(module->ModuleID()));
    }
}

TEST(ModuleThreads, ReadingsSeeOneResolutionWhileItChanges)
{
    constexpr int BaseCounts = 1000;
    SimulatedNetwork s(ethernetController({steadyProbe("RESOLVE001", BaseCounts)}));
    s.findModules();
    auto* probe = dynamic_cast<KyraxModuleDP*>(s.network->GetModule(0));
    ASSERT_NE(probe, nullptr);
    // The module answers in counts of its resolution; in units the same
    // position reads the same at every resolution.
    const double units = probe->ReadingInUnits();
    ASSERT_NE(units, 0.0);
    // At res16Bit the probe reads 4000 counts and at res18Bit 16000, four times as many for two
    // more bits. A value in neither set is a finding.
    const std::set<int> countsOfResolutions = {BaseCounts * 4, BaseCounts * 16};
    const std::set<eResolution> resolutions = {eResolution::res16Bit, eResolution::res18Bit};
    const std::set<eAveraging> averagings = {eAveraging::average8, eAveraging::average32};
    // Round 0 is even and switches to 18 bit and average32; round 19, the last, is odd and returns
    // to 16 bit, which the checks after the threads expect.
    probe->setResolution(eResolution::res16Bit);
    probe->setAveraging(eAveraging::average8);

    std::atomic<bool> stop{false};
    std::atomic<int> readings{0};
    Findings findings;
    runTogether({
        [&] {
            for (int round = 0; round < 20; ++round) {
                const int before = readings;
                if (!waitUntil([&] { return readings > before; }))
                    findings.add("no reading before round " + std::to_string(round));
                const bool odd = round % 2 != 0;
                // Resolution and averaging are set by two calls, so a reader may see the new
                // resolution with the old averaging. The reader checks each setting against its
                // own set, not as a pair.
                findings.add(refusalOf([&] {
                    probe->setResolution(odd ? eResolution::res16Bit : eResolution::res18Bit);
                    probe->setAveraging(odd ? eAveraging::average8 : eAveraging::average32);
                }));
            }
            stop = true;
        },
        [&] {
            untilStopped(stop, [&] {
                const int counts = probe->ReadingInCounts();
                if (countsOfResolutions.count(counts) == 0)
                    findings.add("read " + std::to_string(counts) + " counts");
                const double inUnits = probe->ReadingInUnits();
                // The relative tolerance of 1e-9 of the value allows for rounding only: the
                // reading in units must not move when the resolution changes.
                if (std::abs(inUnits - units) > 1e-9 * std::abs(units))
                    findings.add("read " + std::to_string(inUnits) + " instead of " + std::to_string(units));
                if (resolutions.count(probe->Resolution()) == 0)
                    findings.add("resolution " + std::to_string(int(probe->Resolution())));
                if (averagings.count(probe->Averaging()) == 0)
                    findings.add("averaging " + std::to_string(int(probe->Averaging())));
                ++readings;
            });
        },
    });

    EXPECT_EQ(findings.all(), std::set<std::string>{"nothing thrown"});
    EXPECT_EQ(probe->Resolution(), eResolution::res16Bit);
    EXPECT_EQ(probe->ReadingInCounts(), BaseCounts * 4);
}

TEST(ModuleThreads, NetworkTextsReadWholeWhileConnectAndRenameWriteThem)
{
    // With no modules on the controller, only the network's own texts are written and read.
    SimulatedNetwork s(ethernetController({}));
    ASSERT_TRUE(s.network->IsConnected());
    // Longer than any short-string buffer, so that a torn copy shows.
    const std::vector<std::string> names = {std::string(40, 'a') + " first name",
                                            std::string(40, 'b') + " second name"};
    // Captured before the threads start; the repeated Connect calls must leave both texts reading
    // as these.
    const std::string description = s.network->Description();
    const std::string controller = s.network->ControllerID();
    EXPECT_EQ(controller, "ETHSIM0001");
    // Set before the threads, so the reader's first read already meets one of the two names.
    s.network->setNetworkName(names[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    Findings findings;
    runTogether({
        [&] {
            for (int round = 0; round < 3; ++round) {
                const int before = reads;
                if (!waitUntil([&] { return reads > before; }))
                    findings.add("no read before round " + std::to_string(round));
                // Connect runs three times while the name is written and read; anything it throws
                // joins the findings.
                findings.add(refusalOf([&] { s.network->Connect(); }));
            }
            stop = true;
        },
        [&] {
            // Starts at 1 because names[0] is already set; each pass then flips to the other name.
            std::size_t next = 1;
            untilStopped(stop, [&] {
                s.network->setNetworkName(names[next]);
                next = 1 - next;
            });
        },
        [&] {
            untilStopped(stop, [&] {
                const std::string name = s.network->NetworkName();
                if (name != names[0] && name != names[1])
                    findings.add("name \"" + name + "\"");
                if (s.network->Description() != description)
                    findings.add("description \"" + s.network->Description() + "\"");
                if (s.network->ControllerID() != controller)
                    findings.add("controller \"" + s.network->ControllerID() + "\"");
                ++reads;
            });
        },
    });

    EXPECT_EQ(findings.all(), std::set<std::string>{"nothing thrown"});
    // The last of the three Connect calls leaves the network connected.
    EXPECT_TRUE(s.network->IsConnected());
}

} // namespace
