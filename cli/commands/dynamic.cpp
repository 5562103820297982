// kyrax dynamic: the first modules of a network stream readings at a fixed
// rate, without a request per reading, until a number of samples has been
// taken or a time has passed. Every sample is written as it arrives, or a
// summary per module at the end; the samples are released as they are taken.
#include "Collections.h"
#include "Command.h"
#include "CompletionSignal.h"
#include "DynamicSetup.h"
#include "DynamicReport.h"
#include "Failure.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

using Clock = std::chrono::steady_clock;

struct DynamicOptions {
    std::vector<std::string> networks;
    int modules = 0; // 0: the leading capable modules, as many as the rate takes
    std::string rate = "4K";
    int interval = 0; // microseconds; 0: the rate's own
    int samples = 0;  // 0: until --duration has passed
    double duration = 1.0;
    std::string speed; // empty: High, or the fastest available for custom
    bool summary = false;
    DiscoveryOptions discovery;
};

struct RunningCollection {
    KyraxNetwork* network = nullptr;
    Clock::time_point started;
    Clock::time_point ended;
    bool complete = false;
};

bool completed(const RunningCollection& collection)
{
    return collection.network->Dynamic()->DynamicState() == eDynamicState::Complete;
}

int totalSamples(const std::vector<RunningCollection>& collections)
{
    int samples = 0;
    for (const RunningCollection& collection : collections)
        samples += collection.network->Dynamic()->DynamicData()->ReadingCount();
    return samples;
}

// Time enough for `samples` samples on every network, and as long again for
// a controller that takes its time: the wait always ends.
Clock::duration sampleDeadline(const std::vector<RunningCollection>& collections, const RateFacts& rate, int samples)
{
    double longest = 0.0;
    for (const RunningCollection& collection : collections) {
        KyraxDynamic* dynamic = collection.network->Dynamic();
        const int interval = dynamic->DynamicInterval() > 0 ? dynamic->DynamicInterval()
                             : rate.intervalUs > 0          ? rate.intervalUs
                                                            : dynamic->MinimumInterval();
        longest = std::max(longest, double(samples) * interval / 1e6);
    }
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(2 * longest + 5.0));
}

// Takes what every collection has collected since the last take.
void takeSamples(DynamicReport& report, const std::vector<RunningCollection>& collections)
{
    for (const RunningCollection& collection : collections)
        report.take(collection.network);
}

// Waits for the collections to end on their own (a sample count) or for the
// duration to pass, handing the samples to the report as they arrive; Ctrl-C
// ends the wait early. Returns whether the wait ran out before a collection
// with a sample count had ended.
bool waitForCollections(Context& context, std::vector<RunningCollection>& collections, const RateFacts& rate,
                        const DynamicOptions& options, CompletionSignal& signal, DynamicReport& report)
{
    const auto start = collections.front().started;
    const auto stopAt = start + (options.samples > 0
                                     ? sampleDeadline(collections, rate, options.samples)
                                     : std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(options.duration)));
    // Rows written as they arrive show the progress themselves, and a
    // progress line would run into them on a terminal.
    const bool progressLine = options.summary;
    if (progressLine)
        context.progress().begin("collecting");
    bool ranOut = false;
    while (!std::all_of(collections.begin(), collections.end(), [](const auto& c) { return c.complete; })) {
        // Wakes a few times a second for the progress line only.
        const auto wakeAt = std::min(stopAt, Clock::now() + std::chrono::milliseconds(250));
        if (!InterruptHandler::waitUntil(wakeAt, signal.fd()))
            break;
        signal.drain();
        for (RunningCollection& collection : collections) {
            if (!collection.complete && completed(collection)) {
                collection.complete = true;
                collection.ended = Clock::now();
            }
        }
        takeSamples(report, collections);
        if (context.outputFailed())
            break;
        if (progressLine)
            context.progress().detail(std::to_string(totalSamples(collections)) + " samples");
        if (Clock::now() >= stopAt) {
            ranOut = options.samples > 0;
            break;
        }
    }
    if (progressLine)
        context.progress().end();
    return ranOut;
}

int dynamicCollection(Context& context, const DynamicOptions& options)
{
    const RateFacts& rate = rateFacts(options.rate);
    bool anyFailed = false;
    const std::vector<KyraxNetwork*> ready = readyNetworks(context, options.networks, options.discovery, anyFailed);

    std::vector<KyraxNetwork*> prepared;
    for (KyraxNetwork* network : ready) {
        if (InterruptHandler::requested())
            break;
        // Asked for every network, the ones that cannot stream are passed
        // over; one named on the command line must stream.
        if (options.networks.empty() && !canStream(network, rate)) {
            context.warn(networkLabel(network) + ": cannot stream dynamic collections; left out");
            continue;
        }
        try {
            prepareDynamic(network, {options.modules, options.interval, options.samples, options.speed}, rate);
            prepared.push_back(network);
        } catch (const CommandFailure& failure) {
            context.warn(failure.what());
            anyFailed = true;
        }
    }
    if (prepared.empty()) {
        if (!anyFailed)
            context.warn("no network here can stream a dynamic collection at the " + options.rate +
                         " rate; kyrax scan lists each module's capabilities");
        return ExitFailure;
    }

    CompletionSignal signal;
    std::vector<RunningCollection> collections;
    for (KyraxNetwork* network : prepared) {
        if (InterruptHandler::requested())
            break;
        try {
            RunningCollection collection{network, Clock::now(), {}, false};
            network->Dynamic()->StartDynamic(CompletionSignal::callback());
            collections.push_back(collection);
        } catch (const std::exception& error) {
            context.warn(refusalLine(network, "starting the dynamic collection", error,
                                     "Check that the controller is reachable and try again."));
            anyFailed = true;
        }
    }
    if (collections.empty())
        return ExitFailure;

    const std::unique_ptr<DynamicReport> report =
        options.summary ? dynamicSummary(context) : dynamicSampleRows(context);
    if (waitForCollections(context, collections, rate, options, signal, *report)) {
        context.warn("the collection had not ended with " + std::to_string(options.samples) +
                     " samples in the time it should take; it was stopped with what had arrived");
        anyFailed = true;
    }
    std::vector<FinishedCollection> finished;
    for (RunningCollection& collection : collections) {
        // Also for a complete collection: it reads as complete before its
        // callback has run, and stopping waits for its threads, so the
        // callback cannot write to the signal's pipe once that is closed.
        if (!collection.complete)
            context.progress().begin("stopping the collection of " + networkLabel(collection.network));
        collection.network->Dynamic()->StopDynamic();
        if (!collection.complete) {
            collection.ended = Clock::now();
            context.progress().end();
        }
        report->take(collection.network);
        const int status = collection.network->Dynamic()->DynamicData()->CollectionStatus();
        if (status != 0) {
            context.warn(networkLabel(collection.network) + ": the collection ended early: " +
                         describeErrorCode(status) + ". The samples that arrived are shown.");
            anyFailed = true;
        }
        finished.push_back({collection.network, std::chrono::duration<double>(collection.ended -
                                                                              collection.started).count()});
    }

    report->finish(finished);
    return anyFailed ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition dynamicCommand()
{
    return {"dynamic", "Stream readings of the first modules of a network at a fixed rate", [](CLI::App& command) {
                auto options = std::make_shared<DynamicOptions>();
                addNetworkOption(command, options->networks);
                command.add_option("--modules", options->modules,
                                   "Modules in the collection, from address 1; default: the leading dynamic-capable "
                                   "modules, as many as the rate takes")
                    ->check(CLI::Range(1, 200))
                    ->option_text("N");
                command.add_option("--rate", options->rate,
                                   "4K, 2K or 1K samples per second (High speed), or custom (the interval, or the "
                                   "fastest the modules and speed allow); default 4K")
                    ->transform(CLI::IsMember({"4K", "2K", "1K", "custom"}, CLI::ignore_case))
                    ->option_text("4K|2K|1K|custom");
                command.add_option("--interval", options->interval,
                                   "Microseconds between samples instead of the rate's own")
                    ->check(CLI::Range(0, 1000000000))
                    ->option_text("US");
                auto* samples = command.add_option("--samples", options->samples, "Collect this many samples")
                                    ->check(CLI::Range(1, 100000000))
                                    ->option_text("K");
                auto* duration = command.add_option("--duration", options->duration,
                                                    "Collect for this long, then stop; default 1")
                                     ->check(finiteRange(0.001, 86400.0))
                                     ->option_text("SECONDS");
                samples->excludes(duration);
                command.add_option("--speed", options->speed,
                                   "Network speed; default High, or the fastest available for custom")
                    ->transform(CLI::IsMember({"Low", "High", "UltraHigh"}, CLI::ignore_case))
                    ->option_text("Low|High|UltraHigh");
                command.add_flag("--summary", options->summary,
                                 "One row per module (samples, errors, min, max, mean) with the collection's status "
                                 "and readings per second, instead of every sample");
                addDiscoveryOptions(command, options->discovery);
                command.footer("Each row is one reading of one module in one sample; COUNTS and READING are empty "
                               "when the reading failed, and CONDITION and ERROR say why. Without --network, the "
                               "networks that cannot stream are left out. Ctrl-C stops the collection and shows "
                               "what was collected. Exit status 1 when a collection was refused or ended early.");
                return [options](Context& context) { return dynamicCollection(context, *options); };
            }};
}

} // namespace kyrax
