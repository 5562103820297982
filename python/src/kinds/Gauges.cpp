// The kinds built on the digital probe: they share its averaging and
// resolution and add their own settings.
#include "KindBindings.h"
#include "../Enums.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// AirGauge derives from the digital probe class, which pybind11 needs registered before this runs.
// Every setting below uses setting or textSetting, so each read and write releases the GIL.
void bindAirGauge(py::module_& m)
{
    py::class_<KyraxModuleAGM, KyraxModuleDP> agm(m, "AirGauge",
        "An air gauge module: its display, limits and the two mastering points. Every setting is read "
        "from or written to the module.");
    // Display unit text is turned into its enum by eAGM_UOM_FromString before the GIL is released.
    textSetting(agm, "display_units", &KyraxModuleAGM::DisplayUnitsOfMeasure,
                &KyraxModuleAGM::setDisplayUnitsOfMeasure, eAGM_UOM_ToString, eAGM_UOM_FromString,
                "The unit the display shows, as text.");
    textSetting(agm, "rotate_display", &KyraxModuleAGM::RotateDisplay, &KyraxModuleAGM::setRotateDisplay,
                eAGM_RotateDisplay_ToString, eAGM_RotateDisplay_FromString, "The display's rotation, as text.");
    setting(agm, "rotate_keyboard", &KyraxModuleAGM::RotateKeyboard, &KyraxModuleAGM::setRotateKeyboard,
            "Whether the keyboard is turned with the display.");
    textSetting(agm, "measurement_mode", &KyraxModuleAGM::MeasurementMode, &KyraxModuleAGM::setMeasurementMode,
                eAGM_MeasurementMode_ToString, eAGM_MeasurementMode_FromString, "The measurement mode, as text.");
    setting(agm, "show_psi_reading", &KyraxModuleAGM::ShowPSIReading, &KyraxModuleAGM::setShowPSIReading,
            "Whether the display shows the pressure.");
    setting(agm, "output_reading_as_pressure", &KyraxModuleAGM::OutputReadingAsPressure,
            &KyraxModuleAGM::setOutputReadingAsPressure, "Whether readings are pressures.");
    // The range 0 to 99999999 is stated for Python users only; the value is passed to setPasscode
    // as given.
    setting(agm, "passcode", &KyraxModuleAGM::Passcode, &KyraxModuleAGM::setPasscode,
            "The keyboard passcode, 0 to 99999999.");
    setting(agm, "limit_high", &KyraxModuleAGM::LimitHigh, &KyraxModuleAGM::setLimitHigh,
            "The upper limit in the display unit.");
    setting(agm, "limit_low", &KyraxModuleAGM::LimitLow, &KyraxModuleAGM::setLimitLow,
            "The lower limit in the display unit.");
    // Each mastering point pairs a pressure with the reading it stands for; apply_mastering
    // masters the gauge with these two points.
    setting(agm, "master_min_pressure", &KyraxModuleAGM::MasterMinPressure, &KyraxModuleAGM::setMasterMinPressure,
            "The pressure of the lower mastering point.");
    setting(agm, "master_min_reading", &KyraxModuleAGM::MasterMinReadingInUOM,
            &KyraxModuleAGM::setMasterMinReadingInUOM, "The reading the lower mastering point stands for.");
    setting(agm, "master_max_pressure", &KyraxModuleAGM::MasterMaxPressure, &KyraxModuleAGM::setMasterMaxPressure,
            "The pressure of the upper mastering point.");
    setting(agm, "master_max_reading", &KyraxModuleAGM::MasterMaxReadingInUOM,
            &KyraxModuleAGM::setMasterMaxReadingInUOM, "The reading the upper mastering point stands for.");
    // Read-only values go through exchange, so even reading a property such as pressure releases
    // the GIL while the module answers.
    agm.def_property_readonly("pressure", exchange<KyraxModuleAGM>(&KyraxModuleAGM::PressureReading),
                              "The pressure the sensor reads now.")
        .def_property_readonly("is_mastered", exchange<KyraxModuleAGM>(&KyraxModuleAGM::IsMastered))
        .def_property_readonly("has_display", exchange<KyraxModuleAGM>(&KyraxModuleAGM::HasDisplay))
        .def_property_readonly("end_band_size_microns", exchange<KyraxModuleAGM>(&KyraxModuleAGM::EndBandSizeMicrons))
        .def("apply_mastering", exchange<KyraxModuleAGM>(&KyraxModuleAGM::ApplyMastering),
             "Masters the gauge with the two mastering points, then reads its identity again.")
        .def("reset_factory_settings", exchange<KyraxModuleAGM>(&KyraxModuleAGM::ResetFactorySettings),
             "Returns the gauge to its factory settings, then reads its identity again.");
}

void bindLasers(py::module_& m)
{
    // Bound on AnalogInput, which bindGauges registers just before calling this. The getter is
    // BeamOn itself, read with the GIL held; only the setter releases it.
    py::class_<KyraxModuleLT, KyraxModuleAIM>(m, "Laser", "A laser sensor whose beam the host switches.")
        .def_property(
            "beam_on", &KyraxModuleLT::BeamOn,
            [](KyraxModuleLT& laser, bool on) {
                py::gil_scoped_release release;
                laser.setBeamOn(on);
            },
            "Whether the beam is on (it is until the host switches it off).");

    // LaserWithRate and LaserWithHead both derive from Laser, so they must come after it here.
    py::class_<KyraxModuleLTA, KyraxModuleLT> rated(m, "LaserWithRate",
                                                    "A laser with a selectable measuring rate.");
    textSetting(rated, "measuring_rate", &KyraxModuleLTA::MeasuringRate, &KyraxModuleLTA::setMeasuringRate,
                eMeasuringRate_ToString, eMeasuringRate_FromString, "The measuring rate, as text.");
    // The getter calls AvailableMeasuringRates with the GIL held and turns each rate into text
    // with eMeasuringRate_ToString.
    rated.def_property_readonly(
        "available_measuring_rates",
        [](KyraxModuleLTA& laser) { return textsOf(laser.AvailableMeasuringRates(), eMeasuringRate_ToString); },
        "The rates this laser's variant offers, slowest first.");

    // Each property here asks the head, with up to three tries by the docstring, so all go through
    // exchange and release the GIL.
    py::class_<KyraxModuleLTH, KyraxModuleLT> head(m, "LaserWithHead",
        "A laser whose head the host asks directly; every property asks the head (up to three tries).");
    head.def_property_readonly("model_number", exchange<KyraxModuleLTH>(&KyraxModuleLTH::ModelNumber))
        .def_property_readonly("serial_number", exchange<KyraxModuleLTH>(&KyraxModuleLTH::SerialNumber))
        .def_property_readonly("firmware_number", exchange<KyraxModuleLTH>(&KyraxModuleLTH::FirmwareNumber));
    // Written through setLevelCutTime with the GIL released, like every head setting.
    setting(head, "level_cut_time", &KyraxModuleLTH::LevelCutTime, &KyraxModuleLTH::setLevelCutTime,
            "The head's level cut time.");
    textSetting(head, "filter", &KyraxModuleLTH::Filter, &KyraxModuleLTH::setFilter, eFilter_ToString,
                eFilter_FromString, "The head's filter, as text.");
}

} // namespace

void bindGauges(py::module_& m)
{
    // AnalogInput is bound first because Laser in bindLasers derives from it; AnalogInput and
    // AirGauge both need the digital probe class registered before bindGauges runs.
    py::class_<KyraxModuleAIM, KyraxModuleDP>(m, "AnalogInput", "An analogue input module.");
    bindAirGauge(m);
    bindLasers(m);
}

} // namespace kyraxpy
