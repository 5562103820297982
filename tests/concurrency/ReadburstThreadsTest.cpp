// Readbursts stored while other threads read the results back and take
// single readings of the same modules: a reader sees a module's last result
// whole (its own value, or no result yet), never a mix of two bursts.
#include "Refusals.h"
#include "SimulatedNetwork.h"
#include "Together.h"

#include "KyraxErrors.h"
#include "KyraxModule.h"

#include <set>

using namespace KyraxLibrary;
using namespace KyraxTest;
using kyraxsim::ModuleKind;

namespace {

constexpr int Kyrax3 = 150;
// The number of readbursts the writer stores before it sets stop; the final check expects exactly
// this many zero statuses.
constexpr int Bursts = 150;
// The only std::runtime_error messages the checks let pass: one for a module with no burst result
// yet, one for a single reading that meets a burst in progress.
const char* const NoResult = "No readburst data available.";
const char* const ReadRefused = "Cannot perform an kyrax read during an kyrax operation";

struct Probe {
    const char* identity;
    int counts;
};
// Each module has different counts, one of them negative, so a value delivered to the wrong module
// shows up as wrong counts.
const std::vector<Probe> Probes = {{"BURSTTH001", 1111}, {"BURSTTH002", -2222}, {"BURSTTH003", 3333}};

// What one reader thread saw that does not belong to the module it asked.
class Seen {
public:
    void add(const std::string& what)
    {
        std::lock_guard l(lock);
        wrong.insert(what);
    }
    std::set<std::string> all() const
    {
        std::lock_guard l(lock);
        return wrong;
    }

private:
    mutable std::mutex lock;
    std::set<std::string> wrong;
};

// A result passes only if it has the module's own counts and error code 0. A KyraxException is
// always recorded, and a runtime_error passes only with NoResult. Any other exception type leaves
// the reader thread.
void checkLastReadburst(KyraxModule& module, const Probe& probe, Seen& seen)
{
    try {
        const int counts = module.LastReadburst_InCounts();
        if (counts != probe.counts)
            seen.add(std::string(probe.identity) + " burst counts " + std::to_string(counts));
        const eKyraxErrors error = module.LastReadburst_Error();
        if (error != eKyraxErrors(0))
            seen.add(std::string(probe.identity) + " burst error " + std::to_string(int(error)));
    } catch (const KyraxException& e) {
        seen.add(std::string(probe.identity) + " burst threw code " + std::to_string(e.ErrorCode));
    } catch (const std::runtime_error& e) {
        if (e.what() != std::string(NoResult))
            seen.add(std::string(probe.identity) + " burst refused: " + e.what());
    }
}

// Works like checkLastReadburst, except that the accepted refusal is ReadRefused.
void checkSingleReading(KyraxModule& module, const Probe& probe, Seen& seen)
{
    try {
        const int counts = module.ReadingInCounts();
        if (counts != probe.counts)
            seen.add(std::string(probe.identity) + " reading " + std::to_string(counts));
    } catch (const KyraxException& e) {
        seen.add(std::string(probe.identity) + " reading threw code " + std::to_string(e.ErrorCode));
    } catch (const std::runtime_error& e) {
        if (e.what() != std::string(ReadRefused))
            seen.add(std::string(probe.identity) + " reading refused: " + e.what());
    }
}

TEST(ReadburstThreads, ReadersSeeEachModulesOwnResultWhole)
{
    std::vector<kyraxsim::ModuleSpec> modules;
    for (const Probe& probe : Probes)
        modules.push_back(probeReading(moduleSpec(ModuleKind::DP, probe.identity, 0, Kyrax3),
                                       {kyraxsim::ReadingStep::counts(probe.counts)}));
    SimulatedNetwork s(ethernetController(std::move(modules)));
    s.findModules();
    ASSERT_EQ(s.network->ModuleCount(), int(Probes.size()));

    std::atomic<bool> stop{false};
    std::vector<int> statuses;
    Seen seen;
    const auto reader = [&](const std::function<void(KyraxModule&, const Probe&, Seen&)>& check) {
        // check is copied into the part because it is bound to a temporary std::function that dies
        // when reader returns; stop, s and seen outlive runTogether and are taken by reference.
        return [&, check] {
            untilStopped(stop, [&] {
                // Assumes module index i holds Probes[i], as the final loop does too.
                for (std::size_t i = 0; i < Probes.size(); ++i)
                    check(*s.network->GetModule(unsigned(i)), Probes[i], seen);
            });
        };
    };

    runTogether({
        [&] {
            // statuses is written only by this thread and read only after runTogether has joined
            // it.
            for (int burst = 0; burst < Bursts; ++burst) {
                int count = 0;
                statuses.push_back(s.network->Readburst(count));
                if (count != int(Probes.size()))
                    seen.add("burst of " + std::to_string(count) + " modules");
            }
            // Set only after the last burst, so the readers keep running for the writer's whole
            // life.
            stop = true;
        },
        reader(checkLastReadburst),
        reader(checkLastReadburst),
        reader(checkSingleReading),
        reader(checkSingleReading),
    });

    EXPECT_EQ(seen.all(), std::set<std::string>{});
    // Every one of the 150 bursts returned status 0.
    EXPECT_EQ(statuses, std::vector<int>(Bursts, 0));
    for (std::size_t i = 0; i < Probes.size(); ++i)
        EXPECT_EQ(s.network->GetModule(unsigned(i))->LastReadburst_InCounts(), Probes[i].counts);
}

} // namespace
