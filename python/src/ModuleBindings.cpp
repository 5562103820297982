/*
 * Binds the Module base class: identity and setting properties, single readings, status, and this
 * module's share of its network's collections, then the subclass for each kind. Reading and status
 * calls release the GIL around the device exchange. Properties run with the GIL held. Module
 * objects reach Python through moduleObject as references into a network, so they become invalid
 * when the library removes the module.
 */
#include "Bindings.h"
#include "Enums.h"
#include "ModuleKinds.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

void bindModule(py::module_& m)
{
    // No constructor is bound here, so Python gets Module objects only as references handed out by
    // networks.
    py::class_<KyraxModule> module(m, "Module",
        "One module on a network. Each kind of module is a subclass whose settings are properties. "
        "A module object is invalid once its module is removed from the network.");
    module
        .def_property_readonly("id", &KyraxModule::ModuleID)
        .def_property("name", &KyraxModule::ModuleName, &KyraxModule::setModuleName)
        .def_property_readonly("kind", [](KyraxModule& mod) { return eModuleType_ToString(mod.ModuleType()); },
                               "The kind's text, e.g. \"DP\" or \"DIM\".")
        .def_property_readonly("units", &KyraxModule::UnitsOfMeasure)
        .def_property_readonly("address", &KyraxModule::Address)
        .def_property_readonly("stroke", &KyraxModule::Stroke)
        .def_property_readonly("version", &KyraxModule::Version)
        .def_property_readonly("device_type", &KyraxModule::DeviceType)
        .def_property_readonly("generation", [](KyraxModule& mod) { return eGeneration_ToString(mod.KyraxGeneration()); })
        .def_property_readonly("available_speeds",
                               [](KyraxModule& mod) { return textsOf(mod.AvailableSpeeds(), eNetSpeed_ToString); })
        .def(
            "read_counts",
            [](KyraxModule& mod) {
                // Other Python threads run during the exchange. The reading is converted to a
                // Python value after the lambda returns, with the GIL held again.
                py::gil_scoped_release release;
                return mod.ReadingInCounts();
            },
            "One reading in counts. Under- and over-range read as 0 and full scale and show in error_code; "
            "other failures raise kyrax.Error.")
        .def(
            "read_units",
            [](KyraxModule& mod) {
                py::gil_scoped_release release;
                return mod.ReadingInUnits();
            },
            "One reading in the module's units (see read_counts).")
        .def_property_readonly("error_code", [](KyraxModule& mod) { return int(mod.ModuleStatus()->ErrorCode()); },
                               "The error code of the last reading (0: none).")
        .def(
            "status",
            [](KyraxModule& mod) {
                // The status object is fetched with the GIL held and refreshed without it. The
                // tuple is built only after the inner block ends, because creating Python objects
                // needs the GIL.
                KyraxModuleStatus* status = mod.ModuleStatus();
                {
                    py::gil_scoped_release release;
                    status->UpdateStatus();
                }
                return py::make_tuple(status->Status(), int(status->ErrorCode()));
            },
            "Asks the module for its status: (status word, error code).")
        .def_property_readonly("buffered", &KyraxModule::Buffered, py::return_value_policy::reference_internal,
                               "This module's part in its network's buffered collection.")
        .def_property_readonly("difference", &KyraxModule::Difference, py::return_value_policy::reference_internal,
                               "This module's part in its network's difference collection.")
        .def("__repr__", [](KyraxModule& mod) {
            // The identity and the kind's text are joined, giving for example "<kyrax.Module <id>
            // (DP)>".
            return "<kyrax.Module " + mod.ModuleID() + " (" + eModuleType_ToString(mod.ModuleType()) + ")>";
        });

    // The kinds are bound after the base class exists, because each subclass names KyraxModule as
    // its base.
    bindModuleKinds(m, module);
}

} // namespace kyraxpy
