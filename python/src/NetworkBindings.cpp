/*
 * Binds Network: connecting, bus speed, adding and removing modules, access to modules, readburst,
 * save and load, the network's collections, and use as a context manager. Each call that may
 * exchange with the controller releases the GIL, either through unlocked or with an explicit
 * scoped release. Argument conversion and building results stay under the GIL. Modules come out
 * through moduleObject with the network's Python object as owner, so a Module held in Python keeps
 * its Network object alive, though not its place on the network.
 */
#include "Bindings.h"
#include "Enums.h"
#include "ModuleKinds.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// Every call that may talk to the controller lets other Python threads run.
template <typename Result, typename... Args>
auto unlocked(Result (KyraxNetwork::*operation)(Args...))
{
    // The arguments are already C++ values when the lambda runs, so only the library call happens
    // without the GIL. The result becomes a Python object after the release ends.
    return [operation](KyraxNetwork& network, Args... args) {
        py::gil_scoped_release release;
        return (network.*operation)(args...);
    };
}

py::list modulesOf(py::object self)
{
    // self stays a Python object instead of a KyraxNetwork reference so that it can be passed on
    // as the owner of each module.
    const auto& network = self.cast<const KyraxNetwork&>();
    py::list modules;
    // Indexes run from 0 to ModuleCount() - 1. A null entry is skipped, not appended as None.
    for (int i = 0; i < network.ModuleCount(); ++i)
        if (KyraxModule* module = network.GetModule(static_cast<unsigned int>(i)))
            modules.append(moduleObject(module, self));
    return modules;
}

} // namespace

void bindNetwork(py::module_& m)
{
    // Collections handed out by these properties keep the network's Python object alive.
    auto internal = py::return_value_policy::reference_internal;
    py::class_<KyraxNetwork> network(m, "Network",
        "One network of modules behind one interface controller. Used as a context manager it "
        "disconnects on exit.");
    network
        .def("connect", unlocked(&KyraxNetwork::Connect),
             "Opens the controller's channel and brings the controller up; the modules then need "
             "ping(), find_hotswapped() or add_module().")
        .def("disconnect", unlocked(&KyraxNetwork::Disconnect), "Removes the modules and closes the channel.")
        .def_property_readonly("is_connected", &KyraxNetwork::IsConnected)
        .def_property("name", &KyraxNetwork::NetworkName, &KyraxNetwork::setNetworkName)
        .def_property_readonly("description", &KyraxNetwork::Description)
        .def_property_readonly("controller_id", &KyraxNetwork::ControllerID)
        .def_property_readonly("network_type",
                               [](const KyraxNetwork& n) { return eNetworkType_ToString(n.NetworkType()); })
        .def_property(
            "speed", [](const KyraxNetwork& n) { return eNetSpeed_ToString(n.NetSpeed()); },
            [](KyraxNetwork& n, const std::string& text) {
                // The text is parsed while the GIL is held, so an unknown speed raises ValueError
                // before setNetSpeed is called.
                const eNetSpeed speed = speedFromText(text);
                py::gil_scoped_release release;
                n.setNetSpeed(speed);
            },
            "The bus speed: \"Low\", \"High\" or \"UltraHigh\". Setting it switches every module and the "
            "controller.")
        .def_property_readonly("available_speeds",
                               [](const KyraxNetwork& n) { return textsOf(n.AvailableSpeeds(), eNetSpeed_ToString); })
        .def_property_readonly("max_modules", &KyraxNetwork::MaximumAllowableNumberOfModules)
        .def("ping", unlocked(&KyraxNetwork::Ping), "Adds the modules waiting without an address; returns how many.")
        .def("find_hotswapped", unlocked(&KyraxNetwork::FindHotswapped),
             "Adds the modules answering at the next free addresses; returns how many.")
        .def(
            "add_module",
            [](KyraxNetwork& n, std::string id, std::string name) {
                // id and name are taken by value so that the copies stay valid with the GIL
                // released, and then they are moved into the library.
                py::gil_scoped_release release;
                n.AddModule(std::move(id), std::move(name));
            },
            py::arg("id"), py::arg("name") = "", "Adds the module whose identity is `id`.")
        .def(
            "delete_module",
            [](KyraxNetwork& n, std::string id) {
                py::gil_scoped_release release;
                n.DeleteModule(std::move(id));
            },
            py::arg("id"), "Takes the module `id` off the network; its Module object is invalid afterwards.")
        .def("clear_modules", unlocked(&KyraxNetwork::ClearModules))
        .def_property_readonly("modules", &modulesOf,
                               "The modules in address order; valid until they are removed.")
        .def("__len__", &KyraxNetwork::ModuleCount)
        .def("__iter__",
             [](py::object self) { return py::iter(self.attr("modules")); })
        .def(
            "module",
            [](py::object self, const std::string& id) {
                // For an unknown identity, GetModuleByID's null comes back as None through
                // moduleObject.
                return moduleObject(self.cast<const KyraxNetwork&>().GetModuleByID(id), self);
            },
            py::arg("id"), "The module whose identity is `id`, or None.")
        .def(
            "readburst",
            [](KyraxNetwork& n) {
                // Readburst reports through count how many modules it read, and through its return
                // value whether the exchange worked.
                int count = 0;
                int status = 0;
                {
                    py::gil_scoped_release release;
                    status = n.Readburst(count);
                }
                // A nonzero status becomes a KyraxException, which the translator in Errors turns
                // into kyrax.Error carrying that code and its description.
                if (status != 0)
                    throw KyraxException(status, "Readburst failed: " + GetErrorDescriptionInternal(status));
                py::list readings;
                // The readings are taken from the first count modules by index, after the GIL is
                // back, because appending to a list needs it. For example, count 3 gives the last
                // readburst counts of the modules at indexes 0, 1 and 2.
                for (int i = 0; i < count; ++i)
                    readings.append(n.GetModule(static_cast<unsigned int>(i))->LastReadburst_InCounts());
                return readings;
            },
            "One reading of each leading readburst-capable module in one exchange: their counts, in address "
            "order. Raises kyrax.Error with the exchange's code when it fails.")
        .def(
            "save",
            [](KyraxNetwork& n, const std::string& path) {
                // path refers to the string held by pybind11's argument caster for the whole call,
                // so it stays valid while the GIL is released.
                py::gil_scoped_release release;
                n.Save(path);
            },
            py::arg("path"),
            "Writes the network's information and every module's settings to the XML document `path`. "
            "Sends nothing, so it works unconnected. Raises kyrax.Error when the file cannot be written.")
        .def(
            "load",
            [](KyraxNetwork& n, const std::string& path) {
                py::gil_scoped_release release;
                n.Load(path);
            },
            py::arg("path"),
            "Replaces the network's modules with those saved in `path`, gives them their saved settings "
            "and sets the saved speed; a setting a module refuses is dropped. Raises kyrax.Error when the "
            "document cannot be read or a saved module cannot be added.")
        .def_property_readonly("buffered", &KyraxNetwork::Buffered, internal)
        .def_property_readonly("difference", &KyraxNetwork::Difference, internal)
        .def_property_readonly("dynamic", &dynamicOf, internal)
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](KyraxNetwork& n, py::args) {
            // Disconnects on every exit from the with block and returns None, so an exception
            // raised inside the block still propagates.
            py::gil_scoped_release release;
            n.Disconnect();
        })
        .def("__repr__", [](const KyraxNetwork& n) {
            // Produces, for example, "<kyrax.Network <name> (<type text>)>".
            return "<kyrax.Network " + n.NetworkName() + " (" + eNetworkType_ToString(n.NetworkType()) + ")>";
        });
}

} // namespace kyraxpy
