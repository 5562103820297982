/*
 * Registers the encoder kinds with Python: LinearEncoder and EncoderInterface on KyraxModule, and
 * LinearEncoderInterface on EncoderInterface. Calls that reach the module release the GIL. The
 * refmark status properties and the preset_counts getters are bound directly and read with the GIL
 * held. The reference-mark search follows the order its docstrings give: find_refmark starts it
 * and returns, refmark_in_progress is polled, then counts_at_refmark or units_at_refmark reads the
 * result.
 */
#include "KindBindings.h"

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

void bindLinearEncoder(py::module_& m)
{
    py::class_<KyraxModuleLE, KyraxModule> le(m, "LinearEncoder",
        "A linear encoder: a preset, a direction and the reference-mark search, which runs on a thread "
        "of its own (start it, poll refmark_in_progress, then read the count at the mark).");
    // The getter is a plain lambda on a const module and keeps the GIL; only the setter releases
    // it, around setPresetInCounts.
    le.def_property(
        "preset_counts", [](const KyraxModuleLE& e) { return e.PresetInCounts(); },
        [](KyraxModuleLE& e, int counts) {
            py::gil_scoped_release release;
            e.setPresetInCounts(counts);
        },
        "The preset last accepted by the module, in counts.");
    setting(le, "preset_units", &KyraxModuleLE::PresetInUnits, &KyraxModuleLE::setPresetInUnits,
            "The preset in the module's units.");
    textSetting(le, "direction", &KyraxModuleLE::Direction, &KyraxModuleLE::setDirection, eDirection_ToString,
                eDirection_FromString, "The counting direction, as text.");
    // In the chain below, stop_refmark and both readings at the mark go through exchange and
    // release the GIL, while refmark_in_progress, refmark_found and refmark_error are bound to the
    // member functions directly and keep it.
    le.def(
          "find_refmark",
          [](KyraxModuleLE& e, const std::string& mode, int presetCounts) {
              // Converted before the release. With the defaults, find_refmark() searches in
              // "Learn" mode and makes the count at the mark 0.
              const eReferenceMarkMode searchMode = eReferenceMarkMode_FromString(mode);
              py::gil_scoped_release release;
              e.FindRefMark_Counts(searchMode, presetCounts);
          },
          py::arg("mode") = "Learn", py::arg("preset_counts") = 0,
          "Starts a reference-mark search and returns at once; the count at the mark becomes "
          "`preset_counts`. Raises kyrax.Error while a search runs or when the module refuses.")
        .def("stop_refmark", exchange<KyraxModuleLE>(&KyraxModuleLE::StopRefMark),
             "Stops a running search and waits for it to end (about 200 ms).")
        .def_property_readonly("refmark_in_progress", &KyraxModuleLE::RefmarkInProgress)
        .def_property_readonly("refmark_found", &KyraxModuleLE::RefmarkFound)
        .def_property_readonly("refmark_error", &KyraxModuleLE::RefmarkError,
                               "Why the last search ended without its mark; empty otherwise.")
        .def("counts_at_refmark", exchange<KyraxModuleLE>(&KyraxModuleLE::ReadInCountsAtRefmark),
             "The reading at the mark of the last search; raises kyrax.Error when none was found.")
        .def("units_at_refmark", exchange<KyraxModuleLE>(&KyraxModuleLE::ReadInUnitsAtRefmark),
             "As counts_at_refmark, in the module's units.");
}

void bindEncoderInterface(py::module_& m)
{
    py::class_<KyraxModuleEIM, KyraxModule> eim(m, "EncoderInterface",
        "An encoder interface module, which can also lead a dynamic collection as its master.");
    // As on LinearEncoder: reading keeps the GIL, and writing releases it for setPresetInCounts.
    eim.def_property(
        "preset_counts", [](const KyraxModuleEIM& e) { return e.PresetInCounts(); },
        [](KyraxModuleEIM& e, int counts) {
            py::gil_scoped_release release;
            e.setPresetInCounts(counts);
        },
        "The preset in counts.");
    textSetting(eim, "interface_type", &KyraxModuleEIM::EimInterfaceType, &KyraxModuleEIM::setEimInterfaceType,
                eEncoderInterfaceType_ToString, eEncoderInterfaceType_FromString,
                "The kind of encoder signal the module takes, as text.");
    textSetting(eim, "quadrature_mode", &KyraxModuleEIM::QuadratureMode, &KyraxModuleEIM::setQuadratureMode,
                eQuadratureMode_ToString, eQuadratureMode_FromString, "The quadrature mode, as text.");
    textSetting(eim, "ref_action", &KyraxModuleEIM::RefAction, &KyraxModuleEIM::setRefAction, eRefAction_ToString,
                eRefAction_FromString, "What the module does at the reference mark, as text.");
    setting(eim, "tx_sample", &KyraxModuleEIM::TxSample, &KyraxModuleEIM::setTxSample,
            "The sample line setting of the module's buffered collection.");
    setting(eim, "tx_sync", &KyraxModuleEIM::TxSync, &KyraxModuleEIM::setTxSync,
            "The sync line setting sent when the module is the dynamic master.");
    // A plain value setting like tx_sample and tx_sync; the GIL is released for both the read and
    // the write.
    setting(eim, "hold_off", &KyraxModuleEIM::HoldOff, &KyraxModuleEIM::setHoldOff,
            "The hold-off sent when the module is the dynamic master.");
    textSetting(eim, "dynamic_master_mode", &KyraxModuleEIM::DynamicMasterMode,
                &KyraxModuleEIM::setDynamicMasterMode, eDynamicMasterMode_ToString, eDynamicMasterMode_FromString,
                "How the module leads a dynamic collection, as text.");

    // Adds nothing of its own and inherits every EncoderInterface property, so it must be bound
    // after eim within this function.
    py::class_<KyraxModuleLEIM, KyraxModuleEIM>(m, "LinearEncoderInterface",
                                                "An encoder interface module for linear encoders.");
}

} // namespace

void bindEncoders(py::module_& m)
{
    // Both classes derive only from KyraxModule, so these two calls do not depend on each other's
    // order.
    bindLinearEncoder(m);
    bindEncoderInterface(m);
}

} // namespace kyraxpy
