/*
 * Registers the digital I/O module kinds with Python: a DigitalIO base on KyraxModule, then
 * DigitalIOModule and DigitalIOModule2 built on it. Every call into a module runs with the GIL
 * released, so other Python threads keep running while it waits on the module. Enumerated values
 * cross as text through the library's ToString and FromString pairs. Text is turned into its enum
 * before the GIL is let go, so a refused text reaches Python before the module call starts.
 */
#include "KindBindings.h"

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// Holds what both generations share. The pin methods pass the pin number straight to the module
// object.
void bindDigitalIOBase(py::module_& m)
{
    py::class_<KyraxModuleDIOMBase, KyraxModule> dio(m, "DigitalIO",
        "A digital I/O module: pins numbered from 0, each an input or an output. Pin states are "
        "\"low\" or \"high\".");
    dio.def_property_readonly("pin_count", exchange<KyraxModuleDIOMBase>(&KyraxModuleDIOMBase::PinCount))
        .def(
            "pin_config",
            [](KyraxModuleDIOMBase& d, int pin) {
                // Declared outside the inner block so the value outlives the release; the GIL is
                // held again when the text is built.
                eDiomIoPinConfig config;
                {
                    py::gil_scoped_release release;
                    config = d.PinConfig(pin);
                }
                return eDiomIoPinConfig_ToString(config);
            },
            py::arg("pin"), "Whether `pin` is an input or an output, as text.")
        .def(
            "input_pin_state",
            [](KyraxModuleDIOMBase& d, int pin) {
                // The release lasts until the return; pybind11 turns the bool into a Python value
                // after the lambda ends, with the GIL held again.
                py::gil_scoped_release release;
                return d.InputPinState(pin);
            },
            py::arg("pin"), "Takes a fresh reading and returns whether input `pin` is high.")
        .def(
            "output_pin_state",
            [](KyraxModuleDIOMBase& d, int pin) {
                eDiomIoPinState state;
                {
                    py::gil_scoped_release release;
                    state = d.OutputPinState(pin);
                }
                return eDiomIoPinState_ToString(state);
            },
            py::arg("pin"), "The level output `pin` is driven to.")
        .def(
            "set_output_pin_state",
            [](KyraxModuleDIOMBase& d, int pin, const std::string& text) {
                // Converted while the GIL is still held, so a text other than "low" or "high" is
                // refused before setOutputPinState is called.
                const eDiomIoPinState state = eDiomIoPinState_FromString(text);
                py::gil_scoped_release release;
                d.setOutputPinState(pin, state);
            },
            py::arg("pin"), py::arg("state"), "Drives output `pin` \"low\" or \"high\" at once.");
    // Goes through textSetting, which releases the GIL around both DebounceTime and
    // setDebounceTime.
    textSetting(dio, "debounce_time", &KyraxModuleDIOMBase::DebounceTime, &KyraxModuleDIOMBase::setDebounceTime,
                eDiomInputDebounceTime_ToString, eDiomInputDebounceTime_FromString,
                "How long an input must hold its level before it counts, as text.");
}

void bindDigitalIOModule(py::module_& m)
{
    // Adds only set_pin_config; reading a pin's configuration comes from the base's pin_config.
    py::class_<KyraxModuleDIOM, KyraxModuleDIOMBase>(m, "DigitalIOModule",
                                                      "The first-generation digital I/O module with 8 pins.")
        .def(
            "set_pin_config",
            [](KyraxModuleDIOM& d, int pin, const std::string& text) {
                // Same order as set_output_pin_state: the text is converted first, and the GIL is
                // released only for the module call.
                const eDiomIoPinConfig config = eDiomIoPinConfig_FromString(text);
                py::gil_scoped_release release;
                d.setPinConfig(pin, config);
            },
            py::arg("pin"), py::arg("config"), "Makes `pin` an input or an output.");
}

void bindDigitalIOModule2(py::module_& m)
{
    // Each setting below becomes a property, so a Python assignment such as out_polarity_mask = 3
    // calls setOutPolarityMask(3) with the GIL released.
    py::class_<KyraxModuleDIOM2, KyraxModuleDIOMBase> dio2(m, "DigitalIOModule2",
        "The second-generation digital I/O module: outputs 0 to 3, inputs 4 to 9, and settings kept in "
        "its configuration memory.");
    textSetting(dio2, "output_mode", &KyraxModuleDIOM2::OutputMode, &KyraxModuleDIOM2::setOutputMode,
                eDIOOutputMode_ToString, eDIOOutputMode_FromString, "How the outputs are driven, as text.");
    setting(dio2, "out_polarity_mask", &KyraxModuleDIOM2::OutPolarityMask, &KyraxModuleDIOM2::setOutPolarityMask,
            "The outputs whose polarity is inverted, one bit per output.");
    setting(dio2, "in_polarity_mask", &KyraxModuleDIOM2::InPolarityMask, &KyraxModuleDIOM2::setInPolarityMask,
            "The inputs whose polarity is inverted, one bit per input.");
    setting(dio2, "tx_sample", &KyraxModuleDIOM2::TxSample, &KyraxModuleDIOM2::setTxSample,
            "The sample line setting of the module's buffered collection.");
    setting(dio2, "tx_sync", &KyraxModuleDIOM2::TxSync, &KyraxModuleDIOM2::setTxSync,
            "The sync line setting sent when the module is the dynamic master.");
    textSetting(dio2, "dynamic_master_mode", &KyraxModuleDIOM2::DynamicMasterMode,
                &KyraxModuleDIOM2::setDynamicMasterMode, eDynamicMasterMode_ToString, eDynamicMasterMode_FromString,
                "How the module leads a dynamic collection, as text.");
}

} // namespace

void bindDigitalIO(py::module_& m)
{
    // Order matters: DigitalIO must be registered before the two subclasses that name it as their
    // base.
    bindDigitalIOBase(m);
    bindDigitalIOModule(m);
    bindDigitalIOModule2(m);
}

} // namespace kyraxpy
