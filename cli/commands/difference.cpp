// kyrax difference: between a start and a stop, each module keeps the
// minimum and maximum of its readings (some also their sum and count); at the
// stop they are read and shown, one row per module.
#include "Collections.h"
#include "Command.h"
#include "Failure.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Filled in by the options that differenceCommand declares, then read once by
// differenceCollection; duration is in seconds and the option check keeps it between 0.001 and
// 86400.
struct DifferenceOptions {
    std::vector<std::string> networks;
    std::vector<std::string> modules;
    double duration = 1.0;
    DiscoveryOptions discovery;
};

// A network and the modules of its collection.
struct Collection {
    KyraxNetwork* network = nullptr;
    // Each module here belongs to network; chooseCollections only appends a module to the
    // collection whose network matches its reference.
    std::vector<KyraxModule*> modules;
};

// The modules named, or every difference-capable module, grouped by network.
std::vector<Collection> chooseCollections(const std::vector<KyraxNetwork*>& networks,
                                          const DifferenceOptions& options)
{
    // The collections keep the order in which each network first appears among the selected
    // modules, and each network gets only one entry, found by a linear search.
    std::vector<Collection> collections;
    for (const ModuleRef& ref : selectModules(networks, options.modules)) {
        // The capability filter applies only when no module was named; a named module that cannot
        // keep a difference goes on to start(), where the library's refusal gets differenceHint's
        // first hint.
        if (options.modules.empty() && !ref.module->DifferenceModeCapable())
            continue;
        auto found = std::find_if(collections.begin(), collections.end(),
                                  [&](const Collection& c) { return c.network == ref.network; });
        if (found == collections.end())
            found = collections.insert(collections.end(), Collection{ref.network, {}});
        found->modules.push_back(ref.module);
    }
    return collections;
}

// Chooses a hint from the library's error text by substring; the first match wins, and any other
// text gets the general hint.
const char* differenceHint(const std::string& text)
{
    if (text.find("not difference mode capable") != std::string::npos)
        return "kyrax scan lists the modules that can (capability difference); leave the others out of "
               "--modules.";
    if (text.find("14bit") != std::string::npos)
        return "Digital probes take part at 14-bit resolution only.";
    return "Check the modules against what kyrax scan shows.";
}

// Enables the collection's modules and starts. Throws CommandFailure with the
// library's text and a hint.
void start(const Collection& collection)
{
    // Any exception, from enabling a module or from Start, becomes one CommandFailure that names
    // the network and carries the library's text and the hint.
    try {
        for (KyraxModule* module : collection.modules)
            module->Difference()->setEnabled(true);
        collection.network->Difference()->Start();
    } catch (const std::exception& error) {
        throw CommandFailure(refusalLine(collection.network, "difference collection refused", error,
                                         differenceHint(error.what())));
    }
}

// Writes one row per module of each running collection, in collection order. anyFailed can only be
// raised here, never cleared.
void writeResults(Context& context, const std::vector<Collection>& collections, bool& anyFailed)
{
    // The values given to out->add must follow these 15 columns in this order.
    auto out = context.writer({{"network", true},
                               {"address", true},
                               {"module"},
                               {"min", true},
                               {"max", true},
                               {"diff", true},
                               {"unit"},
                               {"min_counts", true},
                               {"max_counts", true},
                               {"diff_counts", true},
                               {"reading_count", true},
                               {"sum", true},
                               {"sum_counts", true},
                               {"condition"},
                               {"error"}});
    for (const Collection& collection : collections) {
        for (KyraxModule* module : collection.modules) {
            const ModuleDifference* result = module->Difference();
            const int code = static_cast<int>(result->Error());
            // These three errors mean readings went out of range, but min, max and diff were still
            // kept, so they count as results.
            const bool range = result->Error() == eKyraxErrors::UnderRange ||
                               result->Error() == eKyraxErrors::OverRange ||
                               result->Error() == eKyraxErrors::OverAndUnderRange;
            // A failed read leaves zeros, which are no results.
            const bool hasResult = code == 0 || range;
            anyFailed = anyFailed || !hasResult;
            // The unit of measure sets the decimal places for every value in units: min, max, diff
            // and sum.
            const int decimals = unitDecimals(module->CPUOM());
            // Without a result, every value and count field is left empty rather than showing the
            // zeros.
            const auto units = [&](double value) { return hasResult ? Field(Decimal{value, decimals}) : Field(); };
            const auto counts = [&](std::int64_t value) { return hasResult ? Field(value) : Field(); };
            // Only modules that sum (Mode1) count their readings.
            const bool sums = result->DifferenceMode() == eDifferenceMode::Mode1;
            // The error column is empty only for code 0, so a range condition shows both its
            // condition and its description.
            out->add({std::int64_t{collection.network->Configuration()->NetworkIndex},
                      std::int64_t{module->Address()}, moduleIdentity(module), units(result->Min()),
                      units(result->Max()), units(result->Diff()), module->UnitsOfMeasure(),
                      counts(result->MinCounts()), counts(result->MaxCounts()), counts(result->DiffCounts()),
                      sums ? counts(result->ReadingCount()) : Field(), sums ? units(result->Sum()) : Field(),
                      sums ? counts(result->SumCounts()) : Field(), readingCondition(code),
                      code == 0 ? Field() : Field(describeErrorCode(code))});
        }
    }
    out->finish();
}

// The order is: check the module specs, get the ready networks, choose the collections, start
// them, wait, stop each one, then write every row. Each step either leaves anyFailed set or ends
// the run early.
int differenceCollection(Context& context, const DifferenceOptions& options)
{
    // The count of selected networks is passed so that checkModuleSpecs can judge the list
    // positions, which the --modules help allows only when one network is chosen.
    checkModuleSpecs(options.modules, context.session().select(options.networks).size());
    bool anyFailed = false;
    // readyNetworks may set anyFailed for networks that could not be made ready.
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    if (networks.empty())
        return ExitFailure;
    const std::vector<Collection> chosen = chooseCollections(networks, options);
    if (chosen.empty())
        throw CommandFailure("no module here can keep a difference; kyrax scan lists each module's capabilities");
    // Modules named on the command line choose their networks themselves; a
    // network named that cannot take part is a failure.
    if (options.modules.empty() && noteNetworksLeftOut(context, networks, chosen, "no module can keep a difference"))
        anyFailed = anyFailed || !options.networks.empty();

    // start() runs for each chosen collection; only the collections that started are kept.
    const std::vector<Collection> running = startCollections(context, chosen, start, anyFailed);
    if (running.empty())
        return ExitFailure;

    waitCollecting(context, "collecting", options.duration);

    // A network whose Stop fails is only warned about; its modules still get rows below, with
    // whatever could be read.
    for (const Collection& collection : running) {
        try {
            collection.network->Difference()->Stop();
        } catch (const std::exception& error) {
            context.warn(refusalLine(collection.network, "reading the differences", error,
                                     "The results that could be read are shown."));
            anyFailed = true;
        }
    }
    writeResults(context, running, anyFailed);
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition differenceCommand()
{
    return {"difference", "Have modules keep the minimum and maximum of their readings for a time",
            [](CLI::App& command) {
                // The shared pointer keeps the options alive after this setup lambda returns, for
                // both the CLI bindings and the returned runner.
                auto options = std::make_shared<DifferenceOptions>();
                addNetworkOption(command, options->networks);
                addModuleOption(command, options->modules, "--module,--modules",
                                   "Only this module: its identity, or its list position (0-based) on the one "
                                   "network chosen; repeatable; default every module that can keep a difference");
                // finiteRange sets the same 0.001 to 86400 second bounds that the struct's default
                // of 1 falls within.
                command.add_option("--duration", options->duration, "Seconds to collect; default 1")
                    ->check(finiteRange(0.001, 86400.0))
                    ->option_text("S");
                addDiscoveryOptions(command, options->discovery);
                command.footer("One row per module: the minimum, maximum and their difference in units and in "
                               "counts; modules that also sum show the number of readings and their sum. "
                               "CONDITION is ok, or UnderRange, OverRange or OverAndUnderRange when readings "
                               "left the range, or the error that stopped the module's result (its fields are "
                               "then empty and the exit status is 1). Ctrl-C ends the collection early and shows "
                               "its results.");
                return [options](Context& context) { return differenceCollection(context, *options); };
            }};
}

} // namespace kyrax
