#include "ModuleKinds.h"
#include "Enums.h"
#include "kinds/KindBindings.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// A setting that is sent to the module: other Python threads run meanwhile.
template <typename Module, typename Value>
auto sendSetting(void (Module::*setter)(Value))
{
    return [setter](Module& module, Value value) {
        py::gil_scoped_release release;
        (module.*setter)(value);
    };
}

// Enumerated settings travel as their text forms; a text the library does
// not know is refused by its own conversion.
template <typename Enum>
struct EnumText {
    std::string (*toText)(Enum);
    Enum (*fromText)(const std::string&);
};

void bindDigitalProbe(py::module_& m)
{
    const EnumText<eAveraging> averaging{eAveraging_ToString, eAveraging_FromString};
    const EnumText<eResolution> resolution{eResolution_ToString, eResolution_FromString};
    py::class_<KyraxModuleDP, KyraxModule>(m, "DigitalProbe", "A digital probe (and the kinds built on it).")
        .def_property(
            "averaging", [averaging](const KyraxModuleDP& p) { return averaging.toText(p.Averaging()); },
            [averaging](KyraxModuleDP& p, const std::string& text) {
                sendSetting(&KyraxModuleDP::setAveraging)(p, averaging.fromText(text));
            },
            "The readings averaged per reading, as text (e.g. \"average16\").")
        .def_property_readonly("available_averagings",
                               [averaging](KyraxModuleDP& p) { return textsOf(p.AvailableAveragings(), averaging.toText); })
        .def_property(
            "resolution", [resolution](KyraxModuleDP& p) { return resolution.toText(p.Resolution()); },
            [resolution](KyraxModuleDP& p, const std::string& text) {
                sendSetting(&KyraxModuleDP::setResolution)(p, resolution.fromText(text));
            },
            "The reading resolution, as text.")
        .def_property_readonly("available_resolutions", [resolution](KyraxModuleDP& p) {
            return textsOf(p.AvailableResolutions(), resolution.toText);
        });
}

void bindDigitalInput(py::module_& m)
{
    py::class_<KyraxModuleDIM, KyraxModule>(m, "DigitalInput", "A digital input module.")
        .def_property(
            "read_mode", [](const KyraxModuleDIM& d) { return eDimReadMode_ToString(d.ReadMode()); },
            [](KyraxModuleDIM& d, const std::string& text) {
                sendSetting(&KyraxModuleDIM::setReadMode)(d, eDimReadMode_FromString(text));
            },
            "When the module reads, as text.")
        .def(
            "sample_reading",
            [](KyraxModuleDIM& d) {
                py::gil_scoped_release release;
                d.SampleReading();
            },
             "Tells the network's digital input modules that read on sample to take one.")
        .def_property_readonly("new_reading_ready", [](KyraxModuleDIM& d) {
            py::gil_scoped_release release;
            return d.NewReadingReady();
        });
}

template <typename Kind>
bool castAs(KyraxModule* module, py::handle owner, py::object& result)
{
    if (auto* kind = dynamic_cast<Kind*>(module)) {
        result = py::cast(kind, py::return_value_policy::reference_internal, owner);
        return true;
    }
    return false;
}

} // namespace

py::object moduleObject(KyraxModule* module, py::handle owner)
{
    py::object result;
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
