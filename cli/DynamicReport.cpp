#include "DynamicReport.h"

#include "Collections.h"
#include "ModuleWork.h"

#include <algorithm>
#include <limits>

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

} // namespace

void writeDynamicSamples(Context& context, const std::vector<FinishedCollection>& collections)
{
    auto out = context.writer({{"sample", true, 7},
                               {"network", true, 7},
                               {"address", true, 7},
                               {"module", false, 10},
                               {"counts", true, 9},
                               {"reading", true, 12},
                               {"unit", false, 6},
                               {"condition", false, 10},
                               {"error", false, 0}},
                              true);
    for (const FinishedCollection& collection : collections) {
        KyraxDynamicData* data = collection.network->Dynamic()->DynamicData();
        const int samples = data->ReadingCount();
        for (int sample = 0; sample < samples && out->good(); ++sample) {
            for (int index = 0; index < data->ModuleCount(); ++index) {
                KyraxModule* module = collection.network->GetModule(static_cast<unsigned int>(index));
                const CollectedReading reading = collectedReading(module, data->GetItem(index, sample));
                out->add({std::int64_t{sample}, networkIndex(collection.network), std::int64_t{module->Address()},
                          moduleIdentity(module), reading.counts, reading.reading, reading.unit, reading.condition,
                          reading.error});
            }
        }
    }
    out->finish();
}

void writeDynamicSummary(Context& context, const std::vector<FinishedCollection>& collections)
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
        const double readingsPerSecond =
            collection.seconds > 0.0 ? double(samples) * data->ModuleCount() / collection.seconds : 0.0;
        for (int index = 0; index < data->ModuleCount(); ++index) {
            KyraxModule* module = collection.network->GetModule(static_cast<unsigned int>(index));
            double least = std::numeric_limits<double>::infinity();
            double most = -least;
            double sum = 0.0;
            std::int64_t good = 0;
            for (int sample = 0; sample < samples; ++sample) {
                const ModuleReading reading = data->GetItem(index, sample);
                if (reading.error != eKyraxErrors(0))
                    continue;
                least = std::min(least, reading.units);
                most = std::max(most, reading.units);
                sum += reading.units;
                ++good;
            }
            const int decimals = unitDecimals(module->CPUOM());
            const auto value = [&](double number, int extra) {
                return good == 0 ? Field() : Field(Decimal{number, decimals + extra});
            };
            out->add({networkIndex(collection.network), std::int64_t{module->Address()}, moduleIdentity(module),
                      std::int64_t{samples}, std::int64_t{samples - good}, value(least, 0), value(most, 0),
                      value(good == 0 ? 0.0 : sum / double(good), 1), module->UnitsOfMeasure(),
                      collectionStatus(data->CollectionStatus()), Decimal{collection.seconds, 3},
                      Decimal{readingsPerSecond, 0}});
        }
    }
    out->finish();
}

} // namespace kyrax
