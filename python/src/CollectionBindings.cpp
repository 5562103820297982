/*
 * Exposes a network's buffered, difference and dynamic collections to Python. Library calls that
 * can block run with the GIL released, through unlockedCall or local scopes. Readings come back as
 * pairs of numpy int32 arrays of counts and error codes. A dynamic collection's completion goes
 * through one plain function keyed by network index: dynamicOf records each collection's network,
 * startDynamic stores the Python callable under that index, and callDynamicCallback looks it up
 * when the library calls back.
 */
#include "Bindings.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <thread>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// Wraps a member taking no arguments so that it runs with the GIL released, letting other Python
// threads run during a blocking library call; the wrapped call must not touch Python objects.
template <typename Owner>
auto unlockedCall(void (Owner::*operation)())
{
    return [operation](Owner& owner) {
        py::gil_scoped_release release;
        (owner.*operation)();
    };
}

// The dynamic collection's readings, samples x modules: the counts and the
// error codes, written straight into the two numpy arrays (their only copy).
py::tuple dynamicResults(const std::shared_ptr<KyraxDynamicData>& data)
{
    // Rows run from FirstReading up to ReadingCount, so a first reading of 2 and a count of 10
    // give 8 samples, each row holding one value per module.
    const int first = data->FirstReading();
    const py::ssize_t samples = data->ReadingCount() - first;
    const py::ssize_t modules = data->ModuleCount();
    // The arrays are created while the GIL is still held, since making Python objects needs it;
    // only the filling below runs without it.
    py::array_t<std::int32_t> counts({samples, modules});
    py::array_t<std::int32_t> errors({samples, modules});
    // The raw pointers are taken before the release. The arrays are C-ordered, so stepping through
    // them fills every module of sample k before sample k+1.
    std::int32_t* countsOut = counts.mutable_data();
    std::int32_t* errorsOut = errors.mutable_data();
    {
        py::gil_scoped_release release;
        for (py::ssize_t k = 0; k < samples; ++k)
            for (int module = 0; module < modules; ++module) {
                const ModuleReading reading = data->GetItem(module, first + static_cast<int>(k));
                *countsOut++ = reading.counts;
                *errorsOut++ = static_cast<std::int32_t>(reading.error);
            }
    }
    return py::make_tuple(counts, errors);
}

// The loop a C++ program writes to take the same readings out through the
// collection's accessors, into its own arrays; the benchmark compares
// results() with it on one collection. Returns the seconds it took.
double accessorLoopSeconds(const std::shared_ptr<KyraxDynamicData>& data)
{
    // The GIL is released before the clock starts, so the timing covers only the loop and its
    // allocations.
    py::gil_scoped_release release;
    const auto start = std::chrono::steady_clock::now();
    const int first = data->FirstReading();
    const int end = data->ReadingCount();
    const int modules = data->ModuleCount();
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> errors;
    counts.reserve(std::size_t(end - first) * std::size_t(modules));
    errors.reserve(counts.capacity());
    for (int k = first; k < end; ++k)
        for (int module = 0; module < modules; ++module) {
            counts.push_back(data->GetReadingInCounts(module, k));
            errors.push_back(static_cast<std::int32_t>(data->GetReadingErrorStatus(module, k)));
        }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (counts.size() != errors.size())
        throw std::logic_error("the accessor loop lost readings");
    return elapsed.count();
}

// Waits with a deadline for the collection to be complete (or never started).
bool waitForCompletion(KyraxDynamic& dynamic, double timeoutSeconds)
{
    py::gil_scoped_release release;
    // A timeout of 0 still checks the state once, so a running collection returns false at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const eDynamicState state = dynamic.DynamicState();
        // Only Reading and Processing count as still running; any other state ends the wait with
        // true.
        if (state != eDynamicState::Reading && state != eDynamicState::Processing)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polls every 5 ms, so completion is seen up to about 5 ms late.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The library calls a plain function with the network's index when a
// collection is complete; the Python callables wait here, one per network
// index. An exception the callable raises is handed to the library, which
// keeps its text as last_callback_error.
std::mutex dynamicCallbacksLock;
// Stays null until the first start with a callback creates it; a later start with a callback for
// the same network index replaces the earlier callable.
std::map<int, py::object>* dynamicCallbacks = nullptr;

void callDynamicCallback(int networkIndex)
{
    std::string failure;
    {
        // The GIL is taken before the lock, the same order in which startDynamic holds them, and
        // it is needed anyway to copy the py::object.
        py::gil_scoped_acquire locked;
        py::object callback;
        {
            std::lock_guard lock(dynamicCallbacksLock);
            auto found = dynamicCallbacks->find(networkIndex);
            if (found == dynamicCallbacks->end())
                return;
            // The callable is copied out so that the lock is released before it runs; a callable
            // that called start with a callback would otherwise block on this same mutex.
            callback = found->second;
        }
        try {
            callback(networkIndex);
        } catch (py::error_already_set& e) {
            failure = e.what();
        }
    }
    // The text is rethrown as std::runtime_error only after the GIL scope has closed, so the
    // exception reaches the library without the GIL held.
    if (!failure.empty())
        throw std::runtime_error(failure);
}

// Which network each dynamic collection belongs to, as the network told it
// when it handed the collection out.
std::map<const KyraxDynamic*, int> dynamicOwners;

void startDynamic(KyraxDynamic& dynamic, py::object callback)
{
    auto owner = dynamicOwners.find(&dynamic);
    // A collection not obtained through dynamicOf has no entry and falls back to network index 0.
    const int networkIndex = owner == dynamicOwners.end() ? 0 : owner->second;
    // Without a callback the collection starts with no completion function; a callable stored
    // earlier for the index stays in the map but is not called.
    if (callback.is_none()) {
        py::gil_scoped_release release;
        dynamic.StartDynamic();
        return;
    }
    {
        // The callable is stored before StartDynamic, so even a collection that completes at once
        // finds it.
        std::lock_guard lock(dynamicCallbacksLock);
        if (!dynamicCallbacks)
            dynamicCallbacks = new std::map<int, py::object>(); // outlives interpreter teardown
        (*dynamicCallbacks)[networkIndex] = std::move(callback);
    }
    py::gil_scoped_release release;
    // callDynamicCallback is passed only here, after the map exists, so its lookup never sees a
    // null map.
    dynamic.StartDynamic(&callDynamicCallback);
}

py::tuple bufferedReadings(const ModuleBuffered& buffered)
{
    // Unlike dynamicResults, this keeps the GIL held, and each element goes through mutable_at,
    // which checks its index.
    const py::ssize_t length = buffered.BufferedDataLength();
    py::array_t<std::int32_t> counts(length);
    py::array_t<std::int32_t> errors(length);
    for (py::ssize_t i = 0; i < length; ++i) {
        const ModuleReading reading = buffered.GetBufferedItem(static_cast<int>(i));
        counts.mutable_at(i) = reading.counts;
        errors.mutable_at(i) = static_cast<std::int32_t>(reading.error);
    }
    return py::make_tuple(counts, errors);
}

} // namespace

KyraxDynamic* dynamicOf(KyraxNetwork& network)
{
    KyraxDynamic* dynamic = network.Dynamic();
    // Recorded on every call, so the network that last handed out a given collection pointer is
    // the one kept.
    dynamicOwners[dynamic] = network.Configuration()->NetworkIndex;
    return dynamic;
}

void bindCollections(py::module_& m)
{
    // Start, sample and stop run without the GIL; the status comes back as its enumeration's text.
    py::class_<NetworkBuffered>(m, "BufferedCollection",
        "A network's buffered collection: the enabled modules keep readings in their buffers "
        "until stop().")
        .def("start", unlockedCall(&NetworkBuffered::Start))
        .def("sample", unlockedCall(&NetworkBuffered::Sample), "Has every module that samples on trigger take a reading.")
        .def("stop", unlockedCall(&NetworkBuffered::Stop), "Stops and reads every enabled module's buffer.")
        .def_property_readonly("status", [](const NetworkBuffered& b) { return eBufferedModeStatus_ToString(b.Status()); })
        .def_property("master_index", &NetworkBuffered::MasterIndex, &NetworkBuffered::setMasterIndex)
        .def_property_readonly("enabled_count", &NetworkBuffered::EnabledCount);

    // The mode crosses as text both ways, converted by eBufferedMode_ToString and
    // eBufferedMode_FromString.
    py::class_<ModuleBuffered>(m, "ModuleBuffered", "A module's part in its network's buffered collection.")
        .def_property("enabled", &ModuleBuffered::Enabled, &ModuleBuffered::setEnabled)
        .def_property(
            "mode", [](const ModuleBuffered& b) { return eBufferedMode_ToString(b.Mode()); },
            [](ModuleBuffered& b, const std::string& text) { b.setMode(eBufferedMode_FromString(text)); },
            "How the module samples, as text (\"Sync\" on its own timing grid, \"Sample\" on trigger).")
        .def_property("reading_interval", &ModuleBuffered::ReadingInterval, &ModuleBuffered::setReadingInterval,
                      "Microseconds between readings on the timing grid.")
        .def_property_readonly("buffer_overflowed", &ModuleBuffered::BufferOverflowed)
        .def("readings", &bufferedReadings,
             "The readings collected at the last stop, oldest first, as two numpy int32 arrays: "
             "(counts, error codes).");

    py::class_<NetworkDifference>(m, "DifferenceCollection",
        "A network's difference collection: each enabled module keeps its minimum and maximum.")
        .def("start", unlockedCall(&NetworkDifference::Start))
        .def("stop", unlockedCall(&NetworkDifference::Stop), "Stops and reads every enabled module's results.")
        .def_property_readonly("count", &NetworkDifference::Count)
        .def_property_readonly("status", [](const NetworkDifference& d) { return eDifferenceModeStatus_ToString(d.Status()); });

    // The error is returned as the integer value of its enumeration.
    py::class_<ModuleDifference>(m, "ModuleDifference", "A module's part in its network's difference collection.")
        .def_property("enabled", &ModuleDifference::Enabled, &ModuleDifference::setEnabled)
        .def_property_readonly("min_counts", &ModuleDifference::MinCounts)
        .def_property_readonly("max_counts", &ModuleDifference::MaxCounts)
        .def_property_readonly("diff_counts", &ModuleDifference::DiffCounts)
        .def_property_readonly("min", &ModuleDifference::Min)
        .def_property_readonly("max", &ModuleDifference::Max)
        .def_property_readonly("diff", &ModuleDifference::Diff)
        .def_property_readonly("reading_count", &ModuleDifference::ReadingCount)
        .def_property_readonly("error", [](const ModuleDifference& d) { return int(d.Error()); });

    // The rate crosses as text through eDynamicRate_ToString and eDynamicRate_FromString. start
    // keeps the GIL for startDynamic, which releases it itself, while wait, results and the
    // benchmark release it inside their helpers.
    py::class_<KyraxDynamic>(m, "DynamicCollection",
        "A network's dynamic collection: the first `number_of_modules` modules stream readings at a "
        "fixed rate until `collection_size` samples are taken or stop() is called.")
        .def_property("collection_size", &KyraxDynamic::CollectionSize, &KyraxDynamic::setCollectionSize,
                      "Samples to collect; 0 collects until stopped.")
        .def_property("number_of_modules", &KyraxDynamic::NumberOfModules, &KyraxDynamic::setNumberOfModules)
        .def_property("interval", &KyraxDynamic::DynamicInterval, &KyraxDynamic::setDynamicInterval,
                      "Microseconds between samples; 0 is the rate's own interval.")
        .def_property(
            "rate", [](const KyraxDynamic& d) { return eDynamicRate_ToString(d.DynamicRate()); },
            [](KyraxDynamic& d, const std::string& text) { d.setDynamicRate(eDynamicRate_FromString(text)); })
        .def_property("enabled", &KyraxDynamic::Enabled, &KyraxDynamic::setEnabled,
                      "Enabling validates the whole configuration and stays off when it is not valid.")
        .def_property_readonly("minimum_interval", &KyraxDynamic::MinimumInterval)
        .def_property_readonly("state", [](const KyraxDynamic& d) { return eDynamicState_ToString(d.DynamicState()); })
        .def("validate", &KyraxDynamic::ValidateDynamic, "What stands in the way of a collection; empty when valid.")
        .def("prepare", unlockedCall(&KyraxDynamic::Prepare), "Puts the modules of the collection into dynamic mode.")
        .def(
            "start",
            [](KyraxDynamic& d, py::object callback) { startDynamic(d, std::move(callback)); },
            py::arg("callback") = py::none(),
            "Starts the prepared collection. `callback(network_index)` runs on a library thread once the "
            "collection is complete; what it raises is kept as last_callback_error.")
        .def("stop", unlockedCall(&KyraxDynamic::StopDynamic), "Ends the collection and returns once it is complete.")
        .def("wait", &waitForCompletion, py::arg("timeout"),
             "Waits up to `timeout` seconds for the collection to be complete; returns whether it is.")
        .def_property_readonly("last_callback_error", &KyraxDynamic::LastCallbackError)
        .def_property_readonly("reading_count", [](const KyraxDynamic& d) { return d.SharedDynamicData()->ReadingCount(); })
        .def_property_readonly("collection_status",
                               [](const KyraxDynamic& d) { return d.SharedDynamicData()->CollectionStatus(); })
        .def(
            "results", [](const KyraxDynamic& d) { return dynamicResults(d.SharedDynamicData()); },
            "The collected readings as two numpy int32 arrays of shape (samples, modules): the counts "
            "(range conditions applied) and the error codes. The library keeps its readings in chunks, "
            "so the arrays are filled from them: one copy, and no other.")
        .def(
            "_accessor_loop_seconds", [](const KyraxDynamic& d) { return accessorLoopSeconds(d.SharedDynamicData()); },
            "For the benchmark: seconds a C++ loop over the collection's accessors takes to copy the same "
            "readings into arrays of its own.");
}

} // namespace kyraxpy
