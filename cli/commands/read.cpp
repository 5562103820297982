// kyrax read: single readings of modules, once, a number of times, or until
// Ctrl-C; one row per module and sample.
#include "Command.h"
#include "Failure.h"
#include "HandTools.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "OptionChecks.h"
#include "SampleGrid.h"

#include <CLI/CLI.hpp>


namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Filled in by the parser in readCommand; count and continuous together decide how many samples
// read takes.
struct ReadOptions {
    std::vector<std::string> networks;
    std::vector<std::string> modules;
    bool counts = false;
    bool continuous = false;
    double rate = 5.0;
    long count = 0; // 0: one sample, or without end with --continuous
    std::string speed;
    DiscoveryOptions discovery;
};

// One module's reading as read shows it; failed is set only when the read threw, so a range
// condition does not make the exit status 1.
struct Reading {
    Field value;
    std::string unit;
    std::string condition;
    Field error;
    bool failed = false;
};

// Reads in counts or in units as asked; a thrown error leaves the value empty and fills condition
// and error from it instead.
Reading readModule(KyraxModule* module, bool inCounts)
{
    Reading reading;
    try {
        if (inCounts) {
            reading.value = std::int64_t{module->ReadingInCounts()};
            reading.unit = "counts";
        } else {
            reading.value = Decimal{module->ReadingInUnits(), unitDecimals(module->CPUOM())};
            reading.unit = module->UnitsOfMeasure();
        }
        // Range conditions come back as 0 counts or full scale, with the
        // code left in the module's status.
        const int code = static_cast<int>(module->ModuleStatus()->ErrorCode());
        // Range codes keep the value, as 0 counts or full scale, while condition and error name
        // the code.
        reading.condition = readingCondition(code);
        if (code != 0)
            reading.error = describeErrorCode(code);
    } catch (const KyraxException& error) {
        reading.condition = readingCondition(error.ErrorCode);
        reading.error = describeErrorCode(error.ErrorCode);
        reading.failed = true;
    } catch (const std::exception& error) {
        reading.condition = "error";
        reading.error = std::string(error.what());
        reading.failed = true;
    }
    return reading;
}

// Does nothing without --speed; each network is switched on its own, and one that refuses is
// warned about without stopping the others.
void applySpeed(Context& context, const std::vector<KyraxNetwork*>& networks, const std::string& speed, bool& anyFailed)
{
    if (speed.empty())
        return;
    for (KyraxNetwork* network : networks) {
        try {
            network->setNetSpeed(eNetSpeed_FromString(speed));
        } catch (const std::exception& error) {
            context.warn(networkLabel(network) + ": speed " + speed + ": " + describeException(error));
            anyFailed = true;
        }
    }
}

int read(Context& context, const ReadOptions& options)
{
    // Given the number of selected networks because a module's list position is only allowed when
    // exactly one network is chosen.
    checkModuleSpecs(options.modules, context.session().select(options.networks).size());
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    // No ready network ends the command with status 1 and no rows written.
    if (networks.empty())
        return ExitFailure;
    const std::vector<ModuleRef> modules = selectModules(networks, options.modules);
    if (modules.empty())
        throw CommandFailure("no modules were found to read");
    // Runs after the modules were selected, so a module selection error leaves every network's
    // speed unchanged.
    applySpeed(context, networks, options.speed, anyFailed);

    // --count wins over --continuous; otherwise --continuous gives -1, meaning no end, and neither
    // gives one sample, so --continuous --count 10 reads 10.
    const long samples = options.count > 0 ? options.count : (options.continuous ? -1 : 1);
    auto out = context.writer(readingColumns(), true);
    const SampleGrid grid(GridClock::now(), options.rate);
    std::int64_t slot = 0;
    for (long sample = 0; samples < 0 || sample < samples; ++sample) {
        // The first sample is read at once; later ones wait for their grid slot, and an
        // interrupted wait ends the run.
        if (sample > 0) {
            slot = grid.next(slot);
            if (!InterruptHandler::waitUntil(grid.due(slot)))
                break;
        }
        // The time column is the slot's grid time, not the moment of reading, shown with 3
        // decimals.
        const double time = grid.seconds(slot);
        for (const ModuleRef& ref : modules) {
            // A wireless connection module measures nothing itself: its
            // connected tools' channels are read instead, one row each.
            if (auto* wireless = dynamic_cast<KyraxModuleWCM*>(ref.module)) {
                // A tool channel that failed fails the exit status like a module reading does.
                for (const ToolChannelReading& channel : readToolChannels(wireless, options.counts)) {
                    anyFailed = anyFailed || channel.failed;
                    out->add({std::int64_t{sample}, Decimal{time, 3},
                              std::int64_t{ref.network->Configuration()->NetworkIndex},
                              std::int64_t{ref.module->Address()}, channel.label, channel.value, channel.unit,
                              channel.condition, channel.error});
                }
                continue;
            }
            const Reading reading = readModule(ref.module, options.counts);
            anyFailed = anyFailed || reading.failed;
            out->add({std::int64_t{sample}, Decimal{time, 3}, std::int64_t{ref.network->Configuration()->NetworkIndex},
                      std::int64_t{ref.module->Address()}, moduleIdentity(ref.module), reading.value, reading.unit,
                      reading.condition, reading.error});
        }
        // Stops when the writer is no longer good or Ctrl-C arrived during the sample, after that
        // sample's rows are written.
        if (!out->good() || InterruptHandler::requested())
            break;
    }
    // Finished also after Ctrl-C, so the rows written so far are completed.
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition readCommand()
{
    return {"read", "Take single readings of the modules", [](CLI::App& command) {
                auto options = std::make_shared<ReadOptions>();
                addNetworkOption(command, options->networks);
                addModuleOption(command, options->modules, "--module",
                                   "Only this module: its identity, or its list position (0-based) on the one "
                                   "network chosen; repeatable");
                command.add_flag("--counts", options->counts, "Readings in counts instead of units");
                command.add_flag("--continuous", options->continuous, "Keep reading until Ctrl-C (or --count)");
                // The rate matters only from the second sample on, since the first is read at
                // once.
                command.add_option("--rate", options->rate, "Samples per second when taking more than one; default 5")
                    ->check(finiteRange(0.01, 1000.0))
                    ->option_text("HZ");
                command.add_option("--count", options->count, "Number of samples; default 1, or no end with --continuous")
                    ->check(CLI::Range(1L, 1000000000L))
                    ->option_text("K");
                command.add_option("--speed", options->speed, "Switch the networks to this speed first")
                    ->transform(CLI::IsMember({"Low", "High", "UltraHigh"}, CLI::ignore_case))
                    ->option_text("Low|High|UltraHigh");
                addDiscoveryOptions(command, options->discovery);
                command.footer("Each row is one reading of one module. CONDITION is ok, UnderRange or OverRange "
                               "(the reading then shows 0 counts or full scale), or the error that stopped the "
                               "reading, which ERROR describes. Exit status 1 when any reading failed.");
                return [options](Context& context) { return read(context, *options); };
            }};
}

} // namespace kyrax
