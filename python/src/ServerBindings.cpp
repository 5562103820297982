/*
 * Binds Server, a wrapper that pairs a library server with an optional simulated bench, and the
 * simulate functions that build and steer that bench. A single slot shared by the whole module
 * holds the Python completion callback for start_all_dynamic. The library calls a plain function,
 * which fetches the callback under a mutex and runs it with the GIL. After close(), every method
 * that goes through open() raises kyrax.Error.
 */
#include "Bindings.h"
#include "SimulatedBench.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/stl.h>

#include <memory>
#include <mutex>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// A library server, and for kyrax.simulate() the bench it talks to. The
// server goes first: its networks hold connections to the bench.
struct Server {
    // This stays empty unless kyrax.simulate() built the server; find_networks and the simulate_*
    // functions branch on it.
    std::unique_ptr<SimulatedBench> bench;
    // The server is created at once, so open() works from construction until close().
    std::unique_ptr<KyraxServer> server = std::make_unique<KyraxServer>();

    // This covers a Server dropped without close() and outside a with block.
    ~Server() { close(); }

    void close()
    {
        // The GIL is released for the teardown, so a library thread inside callCompletion, which
        // takes the GIL, does not wait on this thread.
        py::gil_scoped_release unlocked;
        // reset on an empty pointer does nothing, so a second close(), or the destructor after
        // close(), changes nothing more.
        server.reset();
        bench.reset();
    }

    KyraxServer& open() const
    {
        // This runtime_error reaches Python as kyrax.Error with code None.
        if (!server)
            throw std::runtime_error("This server has been closed: its simulated bench is gone.");
        return *server;
    }

    std::vector<KyraxNetwork*> networks() const
    {
        // The vector holds the registry's raw pointers, which stay owned by the registry.
        KyraxNetworks* registry = open().Networks();
        std::vector<KyraxNetwork*> list;
        for (unsigned int i = 0; i < registry->Count(); ++i)
            list.push_back(registry->Network(i));
        return list;
    }
};

// The library calls a plain function when all collections are complete; the
// Python callable it stands for waits here.
std::mutex completionLock;
// This stays null until the first callback is set. After that it points to one object that is
// reused for every later callback.
py::object* completion = nullptr;

void callCompletion()
{
    // The GIL is taken before anything else, because copying and calling the py::object both need
    // it, and this function runs on a library thread.
    py::gil_scoped_acquire locked;
    py::object callback;
    {
        std::lock_guard lock(completionLock);
        if (!completion)
            return;
        // The copy is made under the mutex, but the call happens after the mutex is released, so a
        // callback that calls setCompletion does not block on completionLock.
        callback = *completion;
    }
    try {
        callback();
    } catch (py::error_already_set& e) {
        // Reported like any exception Python cannot hand to a caller; the
        // server's watcher thread carries on.
        e.discard_as_unraisable("kyrax completion callback");
    }
}

void setCompletion(py::object callback)
{
    // This runs with the GIL held, which replacing the stored object needs because doing so drops
    // the previous callback's reference.
    std::lock_guard lock(completionLock);
    if (!completion)
        completion = new py::object(); // lives as long as the process, past interpreter teardown
    *completion = std::move(callback);
}

} // namespace

void bindServer(py::module_& m)
{
    // The shared_ptr holder lets simulate() return the Server it made and lets the simulate_*
    // functions accept one.
    py::class_<Server, std::shared_ptr<Server>>(m, "Server",
        "The entry point: the registry of networks, error texts and the dynamic collections of all "
        "networks at once. Networks and modules handed out stay valid until the next find_networks() "
        "or the server's end.")
        .def(py::init<>())
        .def_property_readonly("library_version", [](const Server& s) { return s.open().LibraryVersion(); })
        .def_property_readonly("library_part_number", [](const Server& s) { return s.open().LibraryPartNumber(); })
        .def("find_networks",
             [](Server& s) {
                 // A simulated server keeps the bench's networks: the settings
                 // files describe real controllers.
                 if (!s.bench) {
                     py::gil_scoped_release unlocked;
                     s.open().Networks()->FindNetworks();
                 }
                 return s.networks();
             },
             py::return_value_policy::reference_internal,
             "Rebuilds the list of networks from the settings files and the plugged-in USB interface "
             "modules, and returns it (none connected). Networks from before are invalid afterwards.")
        .def_property_readonly("networks", &Server::networks, py::return_value_policy::reference_internal,
                               "The networks listed now.")
        .def_property_readonly("dynamic_in_progress", [](const Server& s) { return s.open().DynamicInProgress(); })
        .def("start_all_dynamic",
             [](Server& s, py::object callback) {
                 // With no callback, the collection starts without a completion function, and the
                 // stored slot is left as it is.
                 if (callback.is_none()) {
                     py::gil_scoped_release unlocked;
                     s.open().StartAllDynamic();
                     return;
                 }
                 // The callback is stored before the collection starts, so the library thread
                 // cannot finish first and find the previous or empty slot.
                 setCompletion(std::move(callback));
                 py::gil_scoped_release unlocked;
                 s.open().StartAllDynamic(&callCompletion);
             },
             py::arg("callback") = py::none(),
             "Starts the prepared dynamic collection of every network. `callback()` is called once, on a "
             "library thread, when no network collects any more; an exception it raises is reported and "
             "does not stop anything.")
        .def("stop_all_dynamic",
             [](Server& s) {
                 py::gil_scoped_release unlocked;
                 s.open().StopAllDynamic();
             },
             "Stops every dynamic collection and returns once each is complete.")
        .def("error_description", [](const Server& s, int code) { return s.open().GetErrorDescription(code); },
             py::arg("code"))
        .def("close", &Server::close, "Ends the server (and a simulated bench); its networks are gone.")
        .def("__enter__", [](std::shared_ptr<Server> s) { return s; })
        .def("__exit__", [](Server& s, py::args) { s.close(); });

    m.def(
        "simulate",
        []() {
            // The bench is built and the registry filled without the GIL. makeNetworks is given
            // the registry's current count, and each network it returns is moved into the
            // registry.
            auto server = std::make_shared<Server>();
            {
                py::gil_scoped_release unlocked;
                server->bench = std::make_unique<SimulatedBench>();
                KyraxNetworks* registry = server->server->Networks();
                for (auto& network : server->bench->makeNetworks(static_cast<int>(registry->Count())))
                    registry->AddNetwork(std::move(network));
            }
            // Returned as the Python Server. Its with-exit calls close(), which ends the server
            // and then the bench.
            return server;
        },
        "Serves the simulator's default bench in this process (two Ethernet controllers on loopback "
        "addresses and one serial controller on a pseudo-terminal) and returns a Server over it. Use it "
        "as a context manager: `with kyrax.simulate() as server:`; the bench stops on exit. "
        "The modules wait without an address: network.ping() adds them.");

    m.def(
        "simulate_silence",
        [](const std::shared_ptr<Server>& s, const std::string& controller, int answers) {
            // A server from Server() has no bench, so these tools raise ValueError for it.
            if (!s->bench)
                throw std::invalid_argument("Only a server from kyrax.simulate() has a simulated bench.");
            s->bench->simulator().controller(controller).faults().dropNextAnswers(answers);
        },
        py::arg("server"), py::arg("controller"), py::arg("answers"),
        "Makes the simulated controller named `controller` leave its next `answers` answers unsent, as "
        "a controller gone silent does.");
    m.def(
        "simulate_sequence_readings",
        [](const std::shared_ptr<Server>& s, const std::string& controller, bool on) {
            if (!s->bench)
                throw std::invalid_argument("Only a server from kyrax.simulate() has a simulated bench.");
            // For example, with sequence readings on, the module at collection index 2 reports 5 +
            // 1000 * 2 = 2005 at sample 5.
            s->bench->simulator().controller(controller).setSequenceReadings(on);
        },
        py::arg("server"), py::arg("controller"), py::arg("on") = true,
        "Makes the dynamic readings of the simulated controller numbered: the module at collection index "
        "m reports (k + 1000 * m) mod 0x200000 at sample k.");
}

} // namespace kyraxpy
