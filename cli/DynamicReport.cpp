/*
 * Two reports of a dynamic collection share DynamicReport::take, which calls TakeReadings on a
 * network's dynamic data and passes any samples to add. SampleRows writes one streaming row per
 * module per sample as readings arrive. Summary folds only error-free readings into running
 * statistics per network and module index. It writes one row per module when finish gets the
 * finished collections.
 */
#include "DynamicReport.h"

#include "Collections.h"
#include "ModuleWork.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace kyrax {

using namespace KyraxLibrary;

namespace {

std::int64_t networkIndex(KyraxNetwork* network)
{
    return network->Configuration()->NetworkIndex;
}

std::string collectionStatus(int code)
{
    return code == 0 ? "ok" : readingCondition(code);
}

class SampleRows : public DynamicReport {
public:
    // The writer is made streaming, so rows go out as they are added and are not held for the end.
    explicit SampleRows(Context& context)
        : out(context.writer({{"sample", true, 7},
                              {"network", true, 7},
                              {"address", true, 7},
                              {"module", false, 10},
                              {"counts", true, 9},
                              {"reading", true, 12},
                              {"unit", false, 6},
                              {"condition", false, 10},
                              {"error", false, 0}},
                             true))
    {
    }

    void finish(const std::vector<FinishedCollection>&) override { out->finish(); }

protected:
    void add(KyraxNetwork* network, const KyraxDynamicReadings& readings) override
    {
        // The loop stops once out->good() is false, for instance after output failed. The rest of
        // that batch is not written.
        for (int sample = readings.FirstSample(); sample < readings.EndSample() && out->good(); ++sample) {
            for (int index = 0; index < readings.ModuleCount(); ++index) {
                // A module's index in the readings is used as its index on the network.
                KyraxModule* module = network->GetModule(static_cast<unsigned int>(index));
                const CollectedReading reading = collectedReading(module, readings.GetItem(index, sample));
                out->add({std::int64_t{sample}, networkIndex(network), std::int64_t{module->Address()},
                          moduleIdentity(module), reading.counts, reading.reading, reading.unit, reading.condition,
                          reading.error});
            }
        }
    }

private:
    std::unique_ptr<RecordWriter> out;
};

// The good readings of one module so far.
struct RunningStatistics {
    // Starting at plus and minus infinity lets the first value set both least and most.
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    double sum = 0.0;
    std::int64_t good = 0;

    void add(double value)
    {
        least = std::min(least, value);
        most = std::max(most, value);
        sum += value;
        ++good;
    }
};

class Summary : public DynamicReport {
public:
    explicit Summary(Context& context) : context(context) {}

    void finish(const std::vector<FinishedCollection>& collections) override
    {
        auto out = context.writer({{"network", true},
                                   {"address", true},
                                   {"module"},
                                   {"samples", true},
                                   {"errors", true},
                                   {"min", true},
                                   {"max", true},
                                   {"mean", true},
                                   {"unit"},
                                   {"status"},
                                   {"seconds", true},
                                   {"readings_per_s", true}});
        for (const FinishedCollection& collection : collections) {
            KyraxDynamicData* data = collection.network->Dynamic()->DynamicData();
            const int samples = data->ReadingCount();
            // Readings per second is samples × modules / seconds: 1840 samples × 31 modules over
            // 1.0 s gives 57,040. Zero seconds gives 0 instead of dividing by zero.
            const double readingsPerSecond =
                collection.seconds > 0.0 ? double(samples) * data->ModuleCount() / collection.seconds : 0.0;
            for (int index = 0; index < data->ModuleCount(); ++index) {
                KyraxModule* module = collection.network->GetModule(static_cast<unsigned int>(index));
                // operator[] adds an empty entry for a module that never had an error-free
                // reading. Its good count of 0 then makes min, max and mean empty.
                const RunningStatistics& stats = statistics[{collection.network, index}];
                const int decimals = unitDecimals(module->CPUOM());
                const auto value = [&](double number, int extra) {
                    // The mean gets one decimal more than the unit's own (extra 1). Min and max
                    // get none extra.
                    return stats.good == 0 ? Field() : Field(Decimal{number, decimals + extra});
                };
                out->add({networkIndex(collection.network), std::int64_t{module->Address()}, moduleIdentity(module),
                          std::int64_t{samples}, std::int64_t{samples - stats.good}, value(stats.least, 0),
                          value(stats.most, 0), value(stats.good == 0 ? 0.0 : stats.sum / double(stats.good), 1),
                          module->UnitsOfMeasure(), collectionStatus(data->CollectionStatus()),
                          Decimal{collection.seconds, 3}, Decimal{readingsPerSecond, 0}});
            }
        }
        out->finish();
    }

protected:
    void add(KyraxNetwork* network, const KyraxDynamicReadings& readings) override
    {
        for (int index = 0; index < readings.ModuleCount(); ++index) {
            RunningStatistics& stats = statistics[{network, index}];
            for (int sample = readings.FirstSample(); sample < readings.EndSample(); ++sample) {
                const ModuleReading reading = readings.GetItem(index, sample);
                // Only code 0 goes into the statistics. Under and over range values are left out
                // of min, max and mean, although SampleRows still shows them.
                if (reading.error == eKyraxErrors(0))
                    stats.add(reading.units);
            }
        }
    }

private:
    Context& context;
    // Keyed by network pointer and module index, so the same index on two networks is kept apart.
    std::map<std::pair<KyraxNetwork*, int>, RunningStatistics> statistics;
};

} // namespace

bool DynamicReport::take(KyraxNetwork* network)
{
    const KyraxDynamicReadings readings = network->Dynamic()->DynamicData()->TakeReadings();
    // An empty take returns false without calling add, which tells the caller whether anything new
    // arrived.
    if (readings.SampleCount() == 0)
        return false;
    add(network, readings);
    return true;
}

std::unique_ptr<DynamicReport> dynamicSampleRows(Context& context)
{
    return std::make_unique<SampleRows>(context);
}

std::unique_ptr<DynamicReport> dynamicSummary(Context& context)
{
    return std::make_unique<Summary>(context);
}

} // namespace kyrax
