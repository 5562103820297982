// kyrax publish: readings of every chosen network into an MQTT broker, so
// that a plant's systems (dashboards, SPC, historians) take them from the
// broker they already use. Continuous readings, readbursts or a dynamic
// collection, one topic per module; the broker may go away for a while
// without a reading being lost, as long as the queue holds them.
#include "Command.h"
#include "CompletionSignal.h"
#include "DynamicSetup.h"
#include "Failure.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "OptionChecks.h"
#include "SampleGrid.h"
#include "publish/BrokerLink.h"
#include "publish/Payloads.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

using Clock = std::chrono::steady_clock;

// Filled in by the parser in publishCommand; publishToBroker rejects --count with --dynamic and
// --readburst with --dynamic before anything connects.
struct PublishOptions {
    std::vector<std::string> networks;
    std::string broker;
    std::string station; // empty: the host name
    double rate = 5.0;
    bool readburst = false;
    std::string dynamic; // a dynamic collection at this rate instead of single readings
    long count = 0;      // samples (read, readburst); 0: until Ctrl-C or --duration
    double duration = 0; // seconds; 0: until Ctrl-C or --count
    // Largest number of messages the MessageQueue keeps while the broker is away; the help text
    // says the oldest go when it is full.
    std::size_t queue = 100000;
    // Seconds given to link.close at the end, converted to milliseconds there: 2.5 becomes 2500
    // ms.
    double flushWait = 10.0;
    BrokerSecurity security;
    DiscoveryOptions discovery;
};

// One byte fewer than the buffer is passed so the last byte stays zero and the name is terminated
// even when truncated; a failing or empty host name gives "localhost".
std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

// The network's name, or its index when it has none.
std::string networkTopicName(KyraxNetwork* network)
{
    const std::string name = network->NetworkName();
    // A network without a name at index 2 publishes under the topic level "2".
    return name.empty() ? std::to_string(network->Configuration()->NetworkIndex) : name;
}

// Where the readings go and what the run is to do, shared by the three ways
// of taking readings.
class Publisher {
public:
    // Keeps references, so the context, options and link must outlive the Publisher; only the
    // station name is its own copy.
    Publisher(Context& context, const PublishOptions& options, BrokerLink& link, std::string station)
        : context(context), options(options), link(link), station(std::move(station))
    {
    }

    // --duration counts from the first reading, not from the connections.
    void startClock()
    {
        // Without --duration stopAt stays at the clock's maximum, so timeIsUp never becomes true;
        // with --duration 2.5 the run ends 2.5 s after this call.
        if (options.duration > 0)
            stopAt = Clock::now() +
                     std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.duration));
    }

    // Goes through keepRetained rather than send, so each module's description lands on the
    // retained status topic the footer lists, sent before any reading.
    void describe(KyraxNetwork* network, KyraxModule* module)
    {
        const std::string identity = moduleIdentity(module);
        link.keepRetained({moduleStatusTopic(station, networkTopicName(network), identity),
                           moduleStatusPayload({network->Configuration()->NetworkIndex, module->Address(), identity,
                                                eModuleType_ToString(module->ModuleType()), module->DeviceType(),
                                                module->Version(), module->UnitsOfMeasure(),
                                                moduleCapabilities(module), moduleSpeeds(module)}),
                           true});
    }

    void publish(KyraxNetwork* network, const ReadingRecord& reading)
    {
        // One message per reading, on the reading topic of the module named in the record.
        link.send({readingTopic(station, networkTopicName(network), reading.module), readingPayload(reading), false});
    }

    // The topic comes from the first reading's module, so every reading in a batch must belong to
    // that one module; an empty batch sends nothing.
    void publishBatch(KyraxNetwork* network, const std::vector<ReadingRecord>& readings)
    {
        if (!readings.empty())
            link.send({readingTopic(station, networkTopicName(network), readings.front().module),
                       readingBatchPayload(readings), false});
    }

    // What happened to the link, on standard error.
    void reportLink()
    {
        // Takes the link's pending notices, so each notice is warned about once.
        for (const std::string& text : link.takeNotices())
            context.warn(text);
    }

    bool timeIsUp() const { return Clock::now() >= stopAt; }
    Clock::time_point end() const { return stopAt; }

private:
    Context& context;
    const PublishOptions& options;
    BrokerLink& link;
    std::string station;
    // Time point at which the run ends; the maximum means no end until Ctrl-C or --count.
    Clock::time_point stopAt = Clock::time_point::max();
};

// Builds the record every taking method publishes; counts and value survive only for code 0 and
// the two range codes, so a failed reading carries no number.
ReadingRecord readingOf(KyraxNetwork* network, KyraxModule* module, std::int64_t sample, WallClock::time_point time,
                        int code, Field counts, Field value)
{
    ReadingRecord reading;
    reading.sample = sample;
    reading.time = time;
    reading.network = network->Configuration()->NetworkIndex;
    reading.address = module->Address();
    reading.module = moduleIdentity(module);
    reading.unit = module->UnitsOfMeasure();
    reading.condition = readingCondition(code);
    const bool range = code == int(eKyraxErrors::UnderRange) || code == int(eKyraxErrors::OverRange);
    if (code == 0 || range) {
        reading.counts = std::move(counts);
        reading.reading = std::move(value);
    }
    // Range codes get an error text too, beside the counts and value they keep.
    if (code != 0)
        reading.error = describeErrorCode(code);
    return reading;
}

// Always returns a record, also on failure, so each module gets a message every sample; any
// exception sets anyFailed.
ReadingRecord readModule(KyraxNetwork* network, KyraxModule* module, std::int64_t sample, bool& anyFailed)
{
    // Taken before the read, so the time is that of the request.
    const auto time = WallClock::now();
    try {
        // The status code is read after the counts, since the range condition is left there by
        // this read.
        const int counts = module->ReadingInCounts();
        // Range conditions come back as 0 counts or full scale, with the
        // code left in the module's status.
        const int code = static_cast<int>(module->ModuleStatus()->ErrorCode());
        // The units value is derived from these same counts rather than from a second read, so
        // counts and reading always agree.
        return readingOf(network, module, sample, time, code, std::int64_t{counts},
                         Decimal{module->ReadType()->Read(counts), unitDecimals(module->CPUOM())});
    } catch (const KyraxException& error) {
        anyFailed = true;
        return readingOf(network, module, sample, time, error.ErrorCode, {}, {});
    } catch (const std::exception& error) {
        anyFailed = true;
        // Code 0 is passed only to build the rest of the record; condition and error are then
        // overwritten, and counts and value stay empty.
        ReadingRecord reading = readingOf(network, module, sample, time, 0, {}, {});
        reading.condition = "error";
        reading.error = std::string(error.what());
        return reading;
    }
}

// Samples are numbered from 0: with --count 3 the run stops after sample 2, since 2 + 1 >= 3;
// --count 0 never stops it here.
bool lastSample(const PublishOptions& options, long sample)
{
    return options.count > 0 && sample + 1 >= options.count;
}

// Waits for the next sample's time; false when the run is to end.
bool nextSample(Publisher& publisher, const SampleGrid& grid, std::int64_t& slot)
{
    // Advances to the next grid slot before waiting, so a slot is never used twice.
    slot = grid.next(slot);
    while (true) {
        // Never waits past the --duration end, so the run can stop on time between samples.
        const auto due = std::min(grid.due(slot), publisher.end());
        // Wakes at least once a second to tell what happened to the link.
        const auto wake = std::min(due, Clock::now() + std::chrono::seconds(1));
        // A false from waitUntil ends the run; every wake then reports the link before deciding
        // anything else.
        if (!InterruptHandler::waitUntil(wake))
            return false;
        publisher.reportLink();
        if (publisher.timeIsUp())
            return false;
        // Waking early for the one-second report loops back for another wait; only reaching the
        // slot's due time returns true.
        if (Clock::now() >= grid.due(slot))
            return true;
    }
}

int publishReadings(Context& context, const PublishOptions& options, Publisher& publisher,
                    const std::vector<KyraxNetwork*>& networks, bool& anyFailed)
{
    // Wireless connection modules are dropped with a warning only; that does not set anyFailed.
    std::vector<ModuleRef> modules;
    for (const ModuleRef& ref : selectModules(networks, {})) {
        // A wireless connection module measures nothing itself.
        if (dynamic_cast<KyraxModuleWCM*>(ref.module) != nullptr) {
            context.warn(networkLabel(ref.network) + ": wireless connection module " + moduleIdentity(ref.module) +
                         " is left out: it takes no readings itself");
            continue;
        }
        modules.push_back(ref);
    }
    // Thrown as CommandFailure so publishToBroker turns it into a warning and still closes the
    // link.
    if (modules.empty())
        throw CommandFailure("no modules were found to read");
    // Started after the module list is built, so --duration counts from the first reading.
    publisher.startClock();
    // The first sample is taken at once; only later samples wait on the grid.
    const SampleGrid grid(GridClock::now(), options.rate);
    std::int64_t slot = 0;
    for (long sample = 0;; ++sample) {
        for (const ModuleRef& ref : modules)
            publisher.publish(ref.network, readModule(ref.network, ref.module, sample, anyFailed));
        // lastSample is checked first so the run does not wait a whole sample interval after its
        // final sample.
        if (lastSample(options, sample) || InterruptHandler::requested() || !nextSample(publisher, grid, slot))
            break;
    }
    // Failed readings show through anyFailed, not through this return value.
    return ExitSuccess;
}

int publishReadbursts(Context& context, const PublishOptions& options, Publisher& publisher,
                      const std::vector<KyraxNetwork*>& ready, bool& anyFailed)
{
    std::vector<KyraxNetwork*> networks;
    for (KyraxNetwork* network : ready) {
        // Only networks with modules that report readburst capability are kept.
        if (network->ModuleCount() > 0 && network->ReadBurstCapable()) {
            networks.push_back(network);
            continue;
        }
        context.warn(networkLabel(network) + ": cannot readburst (no modules, or its controller or first module "
                                             "does not support it); left out");
        // A network left out counts as a failure only when networks were named on the command
        // line; in a run over every network it is just warned about.
        anyFailed = anyFailed || !options.networks.empty();
    }
    if (networks.empty())
        throw CommandFailure("no network here can readburst; publish single readings without --readburst");
    publisher.startClock();
    const SampleGrid grid(GridClock::now(), options.rate);
    std::int64_t slot = 0;
    for (long sample = 0;; ++sample) {
        for (KyraxNetwork* network : networks) {
            int count = 0;
            // One time for the whole burst: every module of it shares this timestamp.
            const auto time = WallClock::now();
            // A non-zero result marks the run failed, yet whatever count reports is still
            // published.
            if (network->Readburst(count) != 0)
                anyFailed = true;
            for (int i = 0; i < count; ++i) {
                // Burst results are taken as belonging to modules 0 to count - 1 in list order.
                KyraxModule* module = network->GetModule(static_cast<unsigned int>(i));
                // Starts from the burst's own error; if a getter throws, its code replaces it, and
                // readingOf then keeps counts or value only for code 0 or a range code.
                int code = static_cast<int>(module->LastReadburst_Error());
                Field counts;
                Field value;
                try {
                    counts = std::int64_t{module->LastReadburst_InCounts()};
                    value = Decimal{module->LastReadburst_InUnitsOfMeasure(), unitDecimals(module->CPUOM())};
                } catch (const KyraxException& error) {
                    code = error.ErrorCode;
                    anyFailed = true;
                }
                publisher.publish(network, readingOf(network, module, sample, time, code, counts, value));
            }
        }
        if (lastSample(options, sample) || InterruptHandler::requested() || !nextSample(publisher, grid, slot))
            break;
    }
    return ExitSuccess;
}

// One message per module with the samples taken from the collection since
// the last take.
void publishCollected(Publisher& publisher, KyraxNetwork* network)
{
    // Each take removes what it returns, so a sample is published once; a take with no samples
    // sends nothing.
    const KyraxDynamicReadings readings = network->Dynamic()->DynamicData()->TakeReadings();
    if (readings.SampleCount() == 0)
        return;
    // The time of the take, not of each sample; the sample numbers tell the samples apart.
    const auto time = WallClock::now();
    for (int index = 0; index < readings.ModuleCount(); ++index) {
        KyraxModule* module = network->GetModule(static_cast<unsigned int>(index));
        std::vector<ReadingRecord> batch;
        batch.reserve(static_cast<std::size_t>(readings.SampleCount()));
        const int decimals = unitDecimals(module->CPUOM());
        // FirstSample to EndSample is half open: 40 and 50 give samples 40 to 49, ten records.
        for (int sample = readings.FirstSample(); sample < readings.EndSample(); ++sample) {
            const ModuleReading reading = readings.GetItem(index, sample);
            batch.push_back(readingOf(network, module, sample, time, static_cast<int>(reading.error),
                                      std::int64_t{reading.counts}, Decimal{reading.units, decimals}));
        }
        publisher.publishBatch(network, batch);
    }
}

int publishDynamic(Context& context, const PublishOptions& options, Publisher& publisher,
                   const std::vector<KyraxNetwork*>& ready, bool& anyFailed)
{
    const RateFacts& rate = rateFacts(options.dynamic);
    std::vector<KyraxNetwork*> prepared;
    for (KyraxNetwork* network : ready) {
        // When no networks were named, those that cannot stream are skipped with a warning and no
        // failure; named networks go to prepareDynamic anyway, and its failure counts.
        if (options.networks.empty() && !canStream(network, rate)) {
            context.warn(networkLabel(network) + ": cannot stream dynamic collections; left out");
            continue;
        }
        try {
            prepareDynamic(network, {}, rate);
            prepared.push_back(network);
        } catch (const CommandFailure& failure) {
            context.warn(failure.what());
            anyFailed = true;
        }
    }
    if (prepared.empty())
        throw CommandFailure("no network here can stream a dynamic collection at the " + options.dynamic +
                             " rate; kyrax scan lists each module's capabilities");

    // Its file descriptor lets the wait below wake as soon as a collection reports completion.
    CompletionSignal signal;
    publisher.startClock();
    std::vector<KyraxNetwork*> running;
    // Ctrl-C stops further starts; only networks that started go into running, so only they are
    // stopped and drained below.
    for (KyraxNetwork* network : prepared) {
        if (InterruptHandler::requested())
            break;
        try {
            network->Dynamic()->StartDynamic(CompletionSignal::callback());
            running.push_back(network);
        } catch (const std::exception& error) {
            context.warn(networkLabel(network) + ": starting the dynamic collection: " + describeException(error));
            anyFailed = true;
        }
    }
    // Samples go out a few milliseconds after they arrive: often enough for
    // a short delay, seldom enough for messages of many samples each.
    const auto takeEvery = std::chrono::milliseconds(10);
    // With nothing running the loop is skipped and the run goes straight to the stop step.
    bool ended = running.empty();
    while (!ended) {
        // Wakes at the 10 ms take interval, the --duration end or the completion signal; false, as
        // on Ctrl-C, leaves the loop.
        if (!InterruptHandler::waitUntil(std::min(publisher.end(), Clock::now() + takeEvery), signal.fd()))
            break;
        // Drained so the descriptor does not stay readable and turn the wait into a busy loop.
        signal.drain();
        ended = publisher.timeIsUp();
        for (KyraxNetwork* network : running) {
            publishCollected(publisher, network);
            // One network completing ends the run for all of them.
            ended = ended || network->Dynamic()->DynamicState() == eDynamicState::Complete;
        }
        publisher.reportLink();
    }
    for (KyraxNetwork* network : running) {
        // Stopped before the last take so samples arriving between the last take and the stop are
        // still published.
        network->Dynamic()->StopDynamic();
        publishCollected(publisher, network);
        // A non-zero collection status after stopping means the collection ended early; it is
        // warned about and fails the run.
        const int status = network->Dynamic()->DynamicData()->CollectionStatus();
        if (status != 0) {
            context.warn(networkLabel(network) + ": the collection ended early: " + describeErrorCode(status));
            anyFailed = true;
        }
    }
    return ExitSuccess;
}

BrokerLinkSettings linkSettings(const PublishOptions& options, const std::string& station)
{
    BrokerLinkSettings settings;
    // Whether TLS is in use decides the default port, 1883 or 8883 per the --broker help.
    settings.address = parseBrokerAddress(options.broker, options.security.tls());
    settings.security = options.security;
    if (!options.security.passwordFile.empty())
        settings.password = readPasswordFile(options.security.passwordFile);
    // The process id keeps two runs on one station from sharing a client id; an MQTT broker drops
    // the older connection of a duplicate id.
    settings.clientId = "kyrax-" + topicLevel(station) + "-" + std::to_string(getpid());
    settings.statusTopic = stationStatusTopic(station);
    settings.droppedTopic = droppedTopic(station);
    return settings;
}

int publishToBroker(Context& context, const PublishOptions& options)
{
    // All option checks come before the queue and link exist, so a usage mistake opens no
    // connection.
    checkBrokerSecurity(options.security);
    if (options.count > 0 && !options.dynamic.empty())
        throw UsageError("--count counts single readings or readbursts; give a dynamic collection --duration");
    if (options.readburst && !options.dynamic.empty())
        throw UsageError("--readburst and --dynamic are two ways of taking readings: give one");
    const std::string station = options.station.empty() ? hostName() : options.station;
    MessageQueue queue(options.queue);
    BrokerLink link(linkSettings(options, station), queue);
    // The station's "online" status is set before the link opens.
    link.keepRetained({stationStatusTopic(station), "online", true});
    context.progress().begin("connecting to the broker " + link.name());
    // The progress line is ended on both paths; any failure to open is rethrown and ends the
    // command before any network is touched.
    try {
        link.open();
    } catch (...) {
        context.progress().end();
        throw;
    }
    context.progress().end();

    bool anyFailed = false;
    Publisher publisher(context, options, link, station);
    const std::vector<KyraxNetwork*> networks = readyNetworks(context, options.networks, options.discovery, anyFailed);
    // With no ready networks nothing is published, but the link is still closed below and the exit
    // status is 1.
    if (!networks.empty()) {
        // Every module is described, wireless connection modules included, before the first
        // reading.
        for (KyraxNetwork* network : networks)
            for (int i = 0; i < network->ModuleCount(); ++i)
                publisher.describe(network, network->GetModule(static_cast<unsigned int>(i)));
        try {
            if (!options.dynamic.empty())
                publishDynamic(context, options, publisher, networks, anyFailed);
            else if (options.readburst)
                publishReadbursts(context, options, publisher, networks, anyFailed);
            else
                publishReadings(context, options, publisher, networks, anyFailed);
        } catch (const CommandFailure& failure) {
            context.warn(failure.what());
            anyFailed = true;
        }
    }

    context.progress().begin("sending what waits for the broker " + link.name());
    // --flush-wait bounds how long close waits for the broker to take the queue; 10 s becomes
    // 10000 ms.
    const BrokerLink::Outcome outcome = link.close(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(options.flushWait)));
    context.progress().end();
    // Reported after close so the notices from the final flush are shown too.
    publisher.reportLink();
    // Dropped counts messages pushed out of a full queue; unsent counts those still unacknowledged
    // when the wait ran out.
    if (outcome.dropped > 0) {
        context.warn(std::to_string(outcome.dropped) + " messages were dropped while the broker " + link.name() +
                     " was away: the queue was full. Give a larger --queue to ride out longer outages.");
        anyFailed = true;
    }
    if (outcome.unsent > 0) {
        context.warn(std::to_string(outcome.unsent) + " messages were not acknowledged by the broker " + link.name() +
                     " within " + KyraxNumberDoubleToStr(options.flushWait, 1) + " s and are lost; give a longer --flush-wait "
                     "when the broker is slow to come back.");
        anyFailed = true;
    }
    context.progress().note(std::to_string(link.acknowledged()) + " messages published to " + link.name());
    // The exit status is 1 also when no network was ready, even without any other warning.
    return anyFailed || networks.empty() ? ExitFailure : ExitSuccess;
}

} // namespace

CommandDefinition publishCommand()
{
    return {"publish", "Publish readings to an MQTT broker until Ctrl-C", [](CLI::App& command) {
                // Shared by the parser, which writes into it now, and the returned action, which
                // reads it later.
                auto options = std::make_shared<PublishOptions>();
                addNetworkOption(command, options->networks);
                command.add_option("--broker", options->broker, "The MQTT broker; port 1883, or 8883 with TLS")
                    ->required()
                    ->option_text("HOST[:PORT]");
                command.add_option("--station", options->station,
                                   "This station's name in the topics; default the host name")
                    ->option_text("NAME");
                command.add_option("--rate", options->rate, "Samples (or readbursts) per second; default 5")
                    ->check(finiteRange(0.01, 1000.0))
                    ->option_text("HZ");
                command.add_flag("--readburst", options->readburst,
                                 "Read each network's readburst-capable modules with one command per sample");
                // As a transform, IsMember with ignore_case replaces the given text with the
                // listed spelling, so "4k" reaches rateFacts as "4K".
                command.add_option("--dynamic", options->dynamic,
                                   "Stream a dynamic collection at this rate instead, its samples in batches")
                    ->transform(CLI::IsMember({"4K", "2K", "1K", "custom"}, CLI::ignore_case))
                    ->option_text("4K|2K|1K|custom");
                // The range starts at 1, so the default 0, meaning no sample limit, cannot be
                // given explicitly.
                command.add_option("--count", options->count, "Stop after this many samples (not with --dynamic)")
                    ->check(CLI::Range(1L, 1000000000L))
                    ->option_text("K");
                command.add_option("--duration", options->duration, "Stop after this long")
                    ->check(finiteRange(0.001, 31536000.0))
                    ->option_text("SECONDS");
                command.add_option("--queue", options->queue,
                                   "Messages kept while the broker is away; the oldest go when full; default 100000")
                    ->check(CLI::Range(std::size_t{1}, std::size_t{100000000}))
                    ->option_text("N");
                command.add_option("--flush-wait", options->flushWait,
                                   "At the end, wait this long at most for the broker to take what is queued; "
                                   "default 10")
                    ->check(finiteRange(0.0, 3600.0))
                    ->option_text("SECONDS");
                command.add_option("--username", options->security.username, "User name at the broker")
                    ->option_text("NAME");
                command.add_option("--password-file", options->security.passwordFile,
                                   "Read the password from this file's first line (never give it on the command "
                                   "line)")
                    ->option_text("FILE");
                command.add_option("--cafile", options->security.cafile,
                                   "Use TLS, trusting the broker's certificate when this CA signed it")
                    ->option_text("FILE");
                command.add_option("--cert", options->security.cert, "Client certificate for TLS (with --key)")
                    ->option_text("FILE");
                command.add_option("--key", options->security.key, "Private key of --cert")->option_text("FILE");
                command.add_flag("--insecure", options->security.insecure,
                                 "Allow sending the password without TLS, where others can read it");
                addDiscoveryOptions(command, options->discovery);
                command.footer(
                    "Topics: kyrax/STATION/NETWORK/MODULE/reading (one JSON reading, or an array of them for "
                    "--dynamic), kyrax/STATION/NETWORK/MODULE/status (retained), kyrax/STATION/status (online, or "
                    "offline also as the last will) and kyrax/STATION/dropped. QoS 1; while the broker is away the "
                    "readings wait in the queue. Ctrl-C stops, sends what waits (--flush-wait) and disconnects. Exit "
                    "status 1 when a reading failed or messages were dropped or left unsent.");
                return [options](Context& context) { return publishToBroker(context, *options); };
            }};
}

} // namespace kyrax
