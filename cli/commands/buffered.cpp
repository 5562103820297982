// kyrax buffered: modules take readings on their own, on a timing grid (sync)
// or on each trigger the host sends (sample), and keep them in their
// buffers; at the stop the buffers are read and every reading is shown.
#include "Collections.h"
#include "Command.h"
#include "Failure.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "NetworkSession.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

using Clock = std::chrono::steady_clock;

// Filled by option parsing and read by the run: both hold one shared instance.
struct BufferedOptions {
    std::vector<std::string> networks;
    std::vector<std::string> modules;
    // Restricted to sync or sample by the option's IsMember transform.
    std::string mode = "sync";
    int interval = 0; // microseconds: the grid (sync) or between triggers (sample); 0: the default
    int ktus = 0;     // sync grid in timing units; 0: from --interval
    long samples = 0; // triggers in sample mode; 0: 10, or until --duration
    // Seconds; 0 means 1 s in sync mode, and counted triggers in sample mode.
    double duration = 0.0;
    // A module spec; when empty, every collection's masterIndex stays at -1.
    std::string master;
    DiscoveryOptions discovery;
};

constexpr int defaultTriggerIntervalUs = 100000;
constexpr long defaultTriggers = 10;
constexpr double defaultSyncSeconds = 1.0;

bool sampleMode(const BufferedOptions& options)
{
    return options.mode == "sample";
}

// Options that belong to the other mode are refused before any network is touched.
void checkOptions(const BufferedOptions& options)
{
    if (sampleMode(options) && options.ktus > 0)
        throw UsageError("--ktu sets the timing grid of --mode sync; in sample mode --interval paces the triggers");
    if (!sampleMode(options) && options.samples > 0)
        throw UsageError("--samples counts the triggers of --mode sample; a sync collection runs for --duration");
}

// A network and the modules of its collection.
struct Collection {
    KyraxNetwork* network = nullptr;
    std::vector<KyraxModule*> modules;
    // The master's list position on this network, or -1 when the master is not on it.
    int masterIndex = -1;
};

// Linear search; -1 when the module is not on the network.
int positionOf(KyraxNetwork* network, KyraxModule* module)
{
    for (int i = 0; i < network->ModuleCount(); ++i)
        if (network->GetModule(static_cast<unsigned int>(i)) == module)
            return i;
    return -1;
}

// The modules named, or every buffered-capable module (on the master's
// network, those in front of the master), grouped by network.
std::vector<Collection> chooseCollections(const std::vector<KyraxNetwork*>& networks, const BufferedOptions& options)
{
    // Every network gets a collection first, so the find_if below finds the network of each
    // selected module.
    std::vector<Collection> collections;
    for (KyraxNetwork* network : networks)
        collections.push_back({network, {}, -1});
    if (!options.master.empty()) {
        const ModuleRef master = selectModules(networks, {options.master}).front();
        for (Collection& collection : collections)
            if (collection.network == master.network)
                collection.masterIndex = positionOf(master.network, master.module);
    }
    // Named modules are kept as given, so the library refuses an unsuitable one with its own
    // reason. With no --modules, only buffered-capable modules in front of the master are kept.
    for (const ModuleRef& ref : selectModules(networks, options.modules)) {
        Collection& collection = *std::find_if(collections.begin(), collections.end(),
                                               [&](const Collection& c) { return c.network == ref.network; });
        // For example, with the master at position 3, modules at positions 0 to 2 are kept and one
        // at position 4 is left out; with no master on the network, every capable module is kept.
        const bool beforeMaster =
            collection.masterIndex < 0 || positionOf(ref.network, ref.module) < collection.masterIndex;
        if (!options.modules.empty() || (ref.module->BufferedCapable() && beforeMaster))
            collection.modules.push_back(ref.module);
    }
    // The master's network stays, so that the library says what is wrong
    // with a master that leaves no module in front of it.
    collections.erase(std::remove_if(collections.begin(), collections.end(),
                                     [](const Collection& c) { return c.modules.empty() && c.masterIndex < 0; }),
                      collections.end());
    return collections;
}

// Matches phrases in the library's text; the first phrase found picks the hint, so the narrower
// phrases come before the broad "master", "KTU" and "interval".
const char* bufferedHint(const std::string& text)
{
    const auto says = [&](const char* part) { return text.find(part) != std::string::npos; };
    if (says("not buffered capable"))
        return "kyrax scan lists the modules that can buffer (capability buffered); leave the others out of "
               "--modules.";
    if (says("No modules are enabled"))
        return "No module in front of the master can buffer: name modules that can with --modules, or pick a "
               "master at a higher address.";
    if (says("14 bit"))
        return "Buffered collections take digital probes at 14-bit resolution only.";
    if (says("master"))
        return "The master must be buffered-master capable and sit behind every module of the collection: pick "
               "one at a higher address than the modules, or leave out the modules behind it.";
    if (says("KTU") || says("interval"))
        return "The grid runs in steps of 40 timing units (4096 us): give --ktu 40, 80, 120 ... or an --interval "
               "below 6710785 us.";
    // Fallback when no known phrase appears.
    return "Check the modules and options against what kyrax scan shows.";
}

// Enables the collection's modules with their mode and grid, sets the master
// and starts. Throws CommandFailure with the library's text and a hint.
void start(const Collection& collection, const BufferedOptions& options)
{
    try {
        // Set before the modules are configured and Start is called; -1 when the master is not on
        // this network.
        collection.network->Buffered()->setMasterIndex(collection.masterIndex);
        for (KyraxModule* module : collection.modules) {
            ModuleBuffered* buffered = module->Buffered();
            buffered->setEnabled(true);
            buffered->setMode(sampleMode(options) ? eBufferedMode::Sample : eBufferedMode::Sync);
            // --ktu takes precedence; --interval sets the grid only in sync mode, because in
            // sample mode it paces the host's triggers instead.
            if (options.ktus > 0)
                buffered->setKTUs(options.ktus);
            else if (!sampleMode(options) && options.interval > 0)
                buffered->setReadingInterval(options.interval);
        }
        // Started only after every module of the collection is enabled and configured.
        collection.network->Buffered()->Start();
    } catch (const std::exception& error) {
        // Any library exception becomes a CommandFailure naming the network, with a hint chosen
        // from its text.
        throw CommandFailure(refusalLine(collection.network, "buffered collection refused", error,
                                         bufferedHint(error.what())));
    }
}

// Sends the triggers at the chosen interval until their count or the
// duration is reached, or Ctrl-C.
void trigger(Context& context, const std::vector<Collection>& running, const BufferedOptions& options,
             bool& anyFailed)
{
    // The trigger count is --samples when given. Otherwise it is -1 (no limit, bounded by the
    // duration) when --duration is set, and 10 when neither is. With --duration 2 and the default
    // 100000 us, triggers are due at 0, 0.1 ... 1.9 s: 20 of them.
    const long triggers = options.samples > 0 ? options.samples : options.duration > 0.0 ? -1 : defaultTriggers;
    const auto period = std::chrono::microseconds(options.interval > 0 ? options.interval : defaultTriggerIntervalUs);
    const auto begin = Clock::now();
    // With no duration, end is the clock's maximum and only the count stops the loop.
    const auto end = options.duration > 0.0 ? begin + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(options.duration))
                                            : Clock::time_point::max();
    context.progress().begin("sampling");
    for (long sample = 0; triggers < 0 || sample < triggers; ++sample) {
        // Due times come from the start, not the previous trigger, so slow sends do not push later
        // triggers back.
        const auto due = begin + sample * period;
        // The first trigger goes at once. A false from waitUntil ends triggering; the collections
        // are still stopped and read afterwards.
        if (due >= end || (sample > 0 && !InterruptHandler::waitUntil(due)))
            break;
        for (const Collection& collection : running) {
            // A failed trigger on one network ends triggering on every network, and the progress
            // line is closed before returning.
            try {
                collection.network->Buffered()->Sample();
            } catch (const std::exception& error) {
                context.warn(refusalLine(collection.network, "sample trigger", error, ""));
                anyFailed = true;
                context.progress().end();
                return;
            }
        }
        // Counts the triggers sent, one per pass over all networks.
        context.progress().detail(std::to_string(sample + 1) + " triggers");
    }
    context.progress().end();
}

// A module whose buffer filled up kept only its first readings and lost the
// rest: the readings shown are not the whole run.
void reportOverflows(Context& context, const std::vector<Collection>& collections, bool& anyFailed)
{
    // Overflow marks the run failed, but the readings kept are still written.
    for (const Collection& collection : collections)
        for (KyraxModule* module : collection.modules) {
            const ModuleBuffered* buffered = module->Buffered();
            if (!buffered->BufferOverflowed())
                continue;
            context.warn(networkLabel(collection.network) + ": module " + moduleIdentity(module) +
                         ": its buffer filled up and readings were lost; only the " +
                         std::to_string(buffered->BufferedDataLength()) +
                         " it kept are shown. Collect for a shorter --duration, with fewer --samples, or at a "
                         "longer --interval or --ktu.");
            anyFailed = true;
        }
}

void writeReadings(Context& context, const std::vector<Collection>& collections)
{
    // Streaming: each row goes out as it is added, with these fixed table widths.
    auto out = context.writer({{"network", true, 7},
                               {"address", true, 7},
                               {"module", false, 10},
                               {"index", true, 6},
                               {"counts", true, 9},
                               {"reading", true, 12},
                               {"unit", false, 6},
                               {"condition", false, 10},
                               {"error", false, 0}},
                              true);
    for (const Collection& collection : collections) {
        for (KyraxModule* module : collection.modules) {
            int count = 0;
            // The library allocates the array and sets count; it is released with std::free.
            const std::unique_ptr<ModuleReading, decltype(&std::free)> readings(
                module->Buffered()->GetBufferedDataArray(count), &std::free);
            // Stops producing rows once the output has failed.
            for (int i = 0; i < count && out->good(); ++i) {
                const CollectedReading reading = collectedReading(module, readings.get()[i]);
                // The index is the reading's position in the module's buffer, oldest first.
                out->add({std::int64_t{collection.network->Configuration()->NetworkIndex},
                          std::int64_t{module->Address()}, moduleIdentity(module), std::int64_t{i}, reading.counts,
                          reading.reading, reading.unit, reading.condition, reading.error});
            }
        }
    }
    // Called after all modules, including when output failed part way.
    out->finish();
}

int bufferedCollection(Context& context, const BufferedOptions& options)
{
    // Contradictory mode options are refused before any network is opened.
    checkOptions(options);
    // The master's spec is checked along with the module specs.
    std::vector<std::string> specs = options.modules;
    if (!options.master.empty())
        specs.push_back(options.master);
    // The count of networks selected is passed along, since a list position only names a module
    // when one network is chosen.
    checkModuleSpecs(specs, context.session().select(options.networks).size());
    bool anyFailed = false;
    // readyNetworks can set anyFailed for networks that did not come up; with none ready, the
    // command fails.
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    const std::vector<Collection> chosen = chooseCollections(networks, options);
    // Reached when no network keeps a module and none holds the master.
    if (chosen.empty())
        throw CommandFailure("no module here can buffer readings; kyrax scan lists each module's capabilities");
    // Modules named on the command line choose their networks themselves; a
    // network named that cannot take part is a failure.
    if (options.modules.empty() && noteNetworksLeftOut(context, networks, chosen, "no module can buffer readings"))
        anyFailed = anyFailed || !options.networks.empty();

    // start() configures and starts each collection; running holds the collections
    // startCollections returns, and if it is empty the command fails.
    const std::vector<Collection> running = startCollections(
        context, chosen, [&](const Collection& collection) { start(collection, options); }, anyFailed);
    if (running.empty())
        return ExitFailure;

    // In sample mode the host sends each trigger; in sync mode the modules pace themselves and the
    // host only waits.
    if (sampleMode(options))
        trigger(context, running, options, anyFailed);
    else
        waitCollecting(context, "collecting", options.duration > 0.0 ? options.duration : defaultSyncSeconds);

    // Stop is called on each running network even after a failure, so every collection is stopped
    // and its buffers are read.
    for (const Collection& collection : running) {
        try {
            collection.network->Buffered()->Stop();
        } catch (const std::exception& error) {
            // The readings of the modules that answered are kept and shown.
            context.warn(refusalLine(collection.network, "reading the buffers", error,
                                     "The readings that could be read are shown."));
            anyFailed = true;
        }
    }
    // Overflows are reported on standard error before the readings are written.
    reportOverflows(context, running, anyFailed);
    writeReadings(context, running);
    // Exit status 1 whenever anything failed, even though readings were shown.
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

// The options live in a shared_ptr captured by the returned run lambda, so they outlive this setup
// function.
CommandDefinition bufferedCommand()
{
    return {"buffered", "Have modules buffer readings on a timing grid or on triggers, then show them",
            [](CLI::App& command) {
                auto options = std::make_shared<BufferedOptions>();
                addNetworkOption(command, options->networks);
                addModuleOption(command, options->modules, "--module,--modules",
                                   "Only this module: its identity, or its list position (0-based) on the one "
                                   "network chosen; repeatable; default every module that can buffer");
                command.add_option("--mode", options->mode,
                                   "sync: the modules read on their own timing grid; sample: one reading per "
                                   "trigger; default sync")
                    ->transform(CLI::IsMember({"sync", "sample"}, CLI::ignore_case))
                    ->option_text("sync|sample");
                // Kept so that --ktu can exclude it.
                auto* interval = command.add_option("--interval", options->interval,
                                                    "Microseconds between readings: the grid (sync, rounded to "
                                                    "whole steps of 40 timing units; default 4096) or the "
                                                    "triggers (sample; default 100000)")
                                     ->check(CLI::Range(1, 1000000000))
                                     ->option_text("US");
                // excludes makes the parser refuse --ktu together with --interval.
                command.add_option("--ktu", options->ktus,
                                   "The sync grid in timing units of 102.4 us: 40, 80, 120 ...")
                    ->check(CLI::Range(1, 1000000000))
                    ->excludes(interval)
                    ->option_text("K");
                command.add_option("--samples", options->samples, "Triggers to send in sample mode; default 10")
                    ->check(CLI::Range(1L, 100000000L))
                    ->option_text("K");
                // finiteRange keeps the duration between 0.001 and 86400 seconds.
                command.add_option("--duration", options->duration,
                                   "Seconds to collect (sync, default 1), or to send triggers for (sample)")
                    ->check(finiteRange(0.001, 86400.0))
                    ->option_text("S");
                command.add_option("--master", options->master,
                                   "The module that paces the collection (an encoder interface or DIO2 module); it "
                                   "must sit behind every module of the collection")
                    ->option_text("ID");
                addDiscoveryOptions(command, options->discovery);
                // The footer describes the output rows, out-of-range readings, partial failures
                // and Ctrl-C as the code above handles them.
                command.footer("Each row is one reading from a module's buffer, oldest first (INDEX 0). A reading "
                               "out of range shows 0 counts or full scale with CONDITION UnderRange or OverRange. "
                               "A module whose buffer could not be read, or filled up and lost readings, is "
                               "reported on standard error and the readings collected are still shown (exit "
                               "status 1). Ctrl-C stops the "
                               "collection and shows what was collected.");
                return [options](Context& context) { return bufferedCollection(context, *options); };
            }};
}

} // namespace kyrax
