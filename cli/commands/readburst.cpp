// kyrax readburst: one command reads all leading readburst-capable modules
// of a network at once.
#include "Command.h"
#include "Failure.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "OptionChecks.h"
#include "SampleGrid.h"

#include <CLI/CLI.hpp>


namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Options for one readburst run. The --count check keeps count within 1 to 1000000000, and the
// --rate check keeps rate finite within 0.01 to 1000 readbursts per second. When counts is set,
// each value is read in counts and the unit column says "counts"; otherwise it is read in the
// module's units of measure.
struct ReadburstOptions {
    std::vector<std::string> networks;
    bool counts = false;
    long count = 1;
    double rate = 5.0;
    DiscoveryOptions discovery;
};

// Keeps the ready networks that have modules and can readburst, then takes options.count samples
// on a SampleGrid. Each sample calls Readburst once per kept network and writes one row per module
// that took part. The result is ExitFailure if any network failed to come up or was refused, any
// Readburst status was nonzero, or any module's value threw; otherwise it is ExitSuccess.
int readburst(Context& context, const ReadburstOptions& options)
{
    bool anyFailed = false;
    // readyNetworks may set anyFailed itself; an empty result leaves nothing to read, so the run
    // fails at once.
    const std::vector<KyraxNetwork*> ready = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (ready.empty())
        return ExitFailure;
    std::vector<KyraxNetwork*> networks;
    for (KyraxNetwork* network : ready) {
        if (network->ModuleCount() > 0 && network->ReadBurstCapable()) {
            networks.push_back(network);
            continue;
        }
        // The reason depends on why the network was refused: zero modules, or a network that
        // reports it cannot readburst.
        const std::string reason = network->ModuleCount() == 0
                                       ? "no modules to readburst"
                                       : "cannot readburst (its controller or its first module does not support it)";
        // Asked for every network, the ones that cannot readburst are passed
        // over; one named on the command line must.
        if (options.networks.empty()) {
            context.warn(networkLabel(network) + ": " + reason + "; left out");
            continue;
        }
        context.warn(networkLabel(network) + ": " + reason + "; use kyrax read");
        // A network named on the command line that cannot readburst marks the run as failed, but
        // the remaining kept networks are still read.
        anyFailed = true;
    }
    if (networks.empty()) {
        // The general hint is given only when no earlier failure has already produced its own
        // warning.
        if (!anyFailed)
            context.warn("no network here can readburst; kyrax read reads every module");
        return ExitFailure;
    }

    auto out = context.writer(readingColumns(), true);
    // The grid starts at the current clock. Slot 0 is the first sample, and it is taken
    // immediately without waiting.
    const SampleGrid grid(GridClock::now(), options.rate);
    std::int64_t slot = 0;
    for (long sample = 0; sample < options.count; ++sample) {
        // Every sample after the first moves to the grid's next slot and waits until that slot is
        // due. If waitUntil returns false, sampling ends before this sample is taken.
        if (sample > 0) {
            slot = grid.next(slot);
            if (!InterruptHandler::waitUntil(grid.due(slot)))
                break;
        }
        // The row's time comes from the grid slot, not from when the readburst actually ran, so
        // rows of one sample share one time. It is written with 3 decimals.
        const double time = grid.seconds(slot);
        for (KyraxNetwork* network : networks) {
            int count = 0;
            // Readburst sets count to the number of leading modules it read, and only those
            // modules get rows. For example, if ModuleCount is 5 and count comes back as 3, only
            // indices 0 to 2 are written.
            const int status = network->Readburst(count);
            // The note is given on the first sample only, so it is not repeated on every sample.
            // It names address count + 1: in the example above, "from address 4 on".
            if (sample == 0 && count < network->ModuleCount())
                context.progress().note(networkLabel(network) + ": modules from address " + std::to_string(count + 1) +
                                        " on are not readburst-capable and are left out");
            // A nonzero status marks the run as failed, but the rows for the modules that were
            // read are still written.
            if (status != 0)
                anyFailed = true;
            for (int i = 0; i < count; ++i) {
                KyraxModule* module = network->GetModule(static_cast<unsigned int>(i));
                Field value;
                std::string unit = options.counts ? "counts" : module->UnitsOfMeasure();
                // The error code starts as the module's last readburst error. If converting the
                // value throws a KyraxException, its ErrorCode replaces that code and the value
                // field stays empty.
                int code = static_cast<int>(module->LastReadburst_Error());
                try {
                    if (options.counts)
                        value = std::int64_t{module->LastReadburst_InCounts()};
                    else
                        value = Decimal{module->LastReadburst_InUnitsOfMeasure(), unitDecimals(module->CPUOM())};
                } catch (const KyraxException& error) {
                    code = error.ErrorCode;
                    anyFailed = true;
                }
                // Each row holds the sample number, grid time, network index, module address,
                // identity, value, unit and condition. The error description is filled in only
                // when code is nonzero.
                out->add({std::int64_t{sample}, Decimal{time, 3}, std::int64_t{network->Configuration()->NetworkIndex},
                          std::int64_t{module->Address()}, moduleIdentity(module), value, unit, readingCondition(code),
                          code == 0 ? Field() : Field(describeErrorCode(code))});
            }
        }
        // These checks run after a whole sample is written, so a write failure or an interrupt
        // never cuts a sample in half.
        if (!out->good() || InterruptHandler::requested())
            break;
    }
    // finish runs even when the loop ended by break, so rows already added are completed.
    out->finish();
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition readburstCommand()
{
    return {"readburst", "Read all readburst-capable modules of each network with one command", [](CLI::App& command) {
                auto options = std::make_shared<ReadburstOptions>();
                addNetworkOption(command, options->networks);
                command.add_flag("--counts", options->counts, "Readings in counts instead of units");
                command.add_option("--count", options->count, "Number of readbursts; default 1")
                    ->check(CLI::Range(1L, 1000000000L))
                    ->option_text("K");
                command.add_option("--rate", options->rate, "Readbursts per second when taking more than one; default 5")
                    ->check(finiteRange(0.01, 1000.0))
                    ->option_text("HZ");
                addDiscoveryOptions(command, options->discovery);
                command.footer("A readburst reads the modules from address 1 up to the first one that cannot "
                               "take part. Rows as for kyrax read.");
                // The lambda holds the shared_ptr, so the options CLI11 filled in during parsing
                // are still alive when the command runs later.
                return [options](Context& context) { return readburst(context, *options); };
            }};
}

} // namespace kyrax
