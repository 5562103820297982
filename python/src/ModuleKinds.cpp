/*
 * Registers a Python subclass for each supported module kind and, given a library module pointer,
 * picks the most specific of those classes. moduleObject tries the kinds one by one with
 * dynamic_cast and the first match wins, so the order of the list decides which class a module
 * shows as. Every object it returns is a reference that keeps its owner alive.
 */
#include "ModuleKinds.h"
#include "Enums.h"
#include "kinds/KindBindings.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

void bindDigitalProbe(py::module_& m)
{
    py::class_<KyraxModuleDP, KyraxModule> probe(m, "DigitalProbe", "A digital probe (and the kinds built on it).");
    // Each enum setting goes to textSetting with the library's to-text and from-text functions, so
    // Python works with texts such as "average16".
    textSetting(probe, "averaging", &KyraxModuleDP::Averaging, &KyraxModuleDP::setAveraging, eAveraging_ToString,
                eAveraging_FromString, "The readings averaged per reading, as text (e.g. \"average16\").");
    // Lists the averagings this probe accepts, as the same texts the averaging property takes, in
    // the order the library returns them.
    probe.def_property_readonly("available_averagings", [](KyraxModuleDP& p) {
        return textsOf(p.AvailableAveragings(), eAveraging_ToString);
    });
    textSetting(probe, "resolution", &KyraxModuleDP::Resolution, &KyraxModuleDP::setResolution,
                eResolution_ToString, eResolution_FromString, "The reading resolution, as text.");
    probe.def_property_readonly("available_resolutions", [](KyraxModuleDP& p) {
        return textsOf(p.AvailableResolutions(), eResolution_ToString);
    });
}

void bindDigitalInput(py::module_& m)
{
    py::class_<KyraxModuleDIM, KyraxModule> input(m, "DigitalInput", "A digital input module.");
    textSetting(input, "read_mode", &KyraxModuleDIM::ReadMode, &KyraxModuleDIM::setReadMode, eDimReadMode_ToString,
                eDimReadMode_FromString, "When the module reads, as text.");
    input
        .def("sample_reading", exchange<KyraxModuleDIM>(&KyraxModuleDIM::SampleReading),
             "Tells the network's digital input modules that read on sample to take one.")
        .def_property_readonly("new_reading_ready", exchange<KyraxModuleDIM>(&KyraxModuleDIM::NewReadingReady));
}

template <typename Kind>
bool castAs(KyraxModule* module, py::handle owner, py::object& result)
{
    // dynamic_cast also succeeds for any kind derived from Kind, so a more general kind tried
    // earlier would hide its subclasses.
    if (auto* kind = dynamic_cast<Kind*>(module)) {
        // reference_internal makes the Python object refer to the library's module without owning
        // it, and keeps owner alive while that object exists.
        result = py::cast(kind, py::return_value_policy::reference_internal, owner);
        return true;
    }
    return false;
}

} // namespace

py::object moduleObject(KyraxModule* module, py::handle owner)
{
    py::object result;
    // A null module, such as one from a failed lookup by identity, becomes None.
    if (!module)
        return py::none();
    // Derived kinds before the kinds they derive from.
    if (castAs<KyraxModuleLEIM>(module, owner, result) || castAs<KyraxModuleEIM>(module, owner, result) ||
        castAs<KyraxModuleLE>(module, owner, result) || castAs<KyraxModuleDIOM>(module, owner, result) ||
        castAs<KyraxModuleDIOM2>(module, owner, result) || castAs<KyraxModuleLTA>(module, owner, result) ||
        castAs<KyraxModuleLTH>(module, owner, result) || castAs<KyraxModuleLT>(module, owner, result) ||
        castAs<KyraxModuleAIM>(module, owner, result) || castAs<KyraxModuleAGM>(module, owner, result) ||
        castAs<KyraxModuleDP>(module, owner, result) || castAs<KyraxModuleDIM>(module, owner, result) ||
        castAs<KyraxModuleWCM>(module, owner, result))
        return result;
    // A module of none of the listed kinds still gets the plain Module class with its common
    // properties.
    return py::cast(module, py::return_value_policy::reference_internal, owner);
}

void bindModuleKinds(py::module_& m, py::class_<KyraxModule>&)
{
    bindDigitalProbe(m);
    bindDigitalInput(m);
    bindEncoders(m);
    bindDigitalIO(m);
    bindGauges(m);
    bindWireless(m);
}

} // namespace kyraxpy
