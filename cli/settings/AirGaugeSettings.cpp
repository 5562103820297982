// The air gauge: what it displays and how, its limits in the display unit,
// and what it outputs. Every value is read from the gauge itself.
#include "SettingDefinition.h"
#include "SwitchValue.h"

#include <locale>
#include <sstream>

namespace kyrax::settings {

using namespace KyraxLibrary;

namespace {

// A reference dynamic_cast throws std::bad_cast for another module type; the lambdas below rely on
// being called with the module that passed the check in addAirGaugeSettings.
KyraxModuleAGM& gauge(KyraxModule& m) { return dynamic_cast<KyraxModuleAGM&>(m); }

// A decimal number with '.' as its point, whatever the user's locale, or
// InvalidValue.
double parseDecimal(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // Reaching eof makes trailing text fail: "1.5mm" stops at 'm' and is rejected, and "1,5" stops
    // at the comma under the classic locale; empty text is rejected as well.
    if (text.empty() || in.fail() || !in.eof())
        throw InvalidValue{};
    return value;
}

// Written with the classic locale so parseDecimal reads it back; the stream's default precision
// gives six significant digits, so 0.1234567 prints as 0.123457.
std::string decimal(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

} // namespace

void addAirGaugeSettings(KyraxModule& module, SettingList& list)
{
    // Modules of any other type add no entries and leave the list as it was.
    if (dynamic_cast<KyraxModuleAGM*>(&module) == nullptr)
        return;
    // Each entry holds a name, the text describing accepted values, a reader that returns text,
    // and a writer that parses text and sets the value on the gauge.
    list.push_back({"display_units", "mm, inches or mils (or 0, 1, 2)",
                    [](KyraxModule& m) { return eAGM_UOM_ToString(gauge(m).DisplayUnitsOfMeasure()); },
                    [](KyraxModule& m, const std::string& value) {
                        gauge(m).setDisplayUnitsOfMeasure(parseEnumeration(value, eAGM_UOM_FromString, eAGM_UOM_ToString));
                    }});
    // The number is passed to the gauge as given, so it counts in whatever unit display_units
    // holds at the time.
    list.push_back({"limit_high", "a number in the display unit",
                    [](KyraxModule& m) { return decimal(gauge(m).LimitHigh()); },
                    [](KyraxModule& m, const std::string& value) { gauge(m).setLimitHigh(parseDecimal(value)); }});
    list.push_back({"limit_low", "a number in the display unit",
                    [](KyraxModule& m) { return decimal(gauge(m).LimitLow()); },
                    [](KyraxModule& m, const std::string& value) { gauge(m).setLimitLow(parseDecimal(value)); }});
    list.push_back({"measurement_mode", "ZeroToScale or Absolute",
                    [](KyraxModule& m) { return eAGM_MeasurementMode_ToString(gauge(m).MeasurementMode()); },
                    [](KyraxModule& m, const std::string& value) {
                        gauge(m).setMeasurementMode(
                            parseEnumeration(value, eAGM_MeasurementMode_FromString, eAGM_MeasurementMode_ToString));
                    }});
    list.push_back({"rotate_display", "RotateNone, Rotate90, Rotate180, Rotate270 or RotateAuto",
                    [](KyraxModule& m) { return eAGM_RotateDisplay_ToString(gauge(m).RotateDisplay()); },
                    [](KyraxModule& m, const std::string& value) {
                        gauge(m).setRotateDisplay(
                            parseEnumeration(value, eAGM_RotateDisplay_FromString, eAGM_RotateDisplay_ToString));
                    }});
    list.push_back({"show_psi", "on or off",
                    [](KyraxModule& m) { return switchText(gauge(m).ShowPSIReading()); },
                    [](KyraxModule& m, const std::string& value) { gauge(m).setShowPSIReading(parseSwitch(value)); }});
    list.push_back({"output_pressure", "on or off",
                    [](KyraxModule& m) { return switchText(gauge(m).OutputReadingAsPressure()); },
                    [](KyraxModule& m, const std::string& value) {
                        gauge(m).setOutputReadingAsPressure(parseSwitch(value));
                    }});
    // This entry and the next have an empty description and nullptr as writer, unlike the settable
    // ones above.
    list.push_back({"pressure", "", [](KyraxModule& m) { return decimal(gauge(m).PressureReading()); }, nullptr});
    // Shown as yes or no, not through switchText like the on/off settings.
    list.push_back({"mastered", "", [](KyraxModule& m) { return gauge(m).IsMastered() ? "yes" : "no"; }, nullptr});
}

} // namespace kyrax::settings
