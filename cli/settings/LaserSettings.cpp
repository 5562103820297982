// The lasers: the beam of every laser, the measuring rate of a laser that has
// one, and the filter and level cut time of a laser head.
#include "SettingDefinition.h"
#include "SwitchValue.h"

namespace kyrax::settings {

using namespace KyraxLibrary;

namespace {

// Reference casts used inside each setting's lambdas; they throw std::bad_cast if the module is
// not of that type.
KyraxModuleLT& laser(KyraxModule& m) { return dynamic_cast<KyraxModuleLT&>(m); }
KyraxModuleLTA& rated(KyraxModule& m) { return dynamic_cast<KyraxModuleLTA&>(m); }
KyraxModuleLTH& head(KyraxModule& m) { return dynamic_cast<KyraxModuleLTH&>(m); }

// The rates this laser offers, for the error that names them.
std::string ratesOf(KyraxModuleLTA& laser)
{
    // Lists the rates that this particular laser reports as available, so the accepted text can
    // vary between variants.
    const std::vector<eMeasuringRate> rates = laser.AvailableMeasuringRates();
    // A laser that offers no rate still gets the setting, and this text explains why every value
    // is refused.
    if (rates.empty())
        return "no rate (this laser's variant offers none)";
    std::string text;
    // Joins the names with commas and "or" before the last: one rate gives "A", two give "A or B",
    // three give "A, B or C".
    for (std::size_t i = 0; i < rates.size(); ++i)
        text += (i == 0 ? "" : i + 1 == rates.size() ? " or " : ", ") + eMeasuringRate_ToString(rates[i]);
    return text;
}

} // namespace

// Every laser gets the beam setting; lasers with rates and laser heads each add their own settings
// on top.
void addLaserSettings(KyraxModule& module, SettingList& list)
{
    if (dynamic_cast<KyraxModuleLT*>(&module) == nullptr)
        return;
    // The beam takes on/off, true/false or 1/0 through parseSwitch and is always shown as "on" or
    // "off".
    list.push_back({"beam", "on or off", [](KyraxModule& m) { return switchText(laser(m).BeamOn()); },
                    [](KyraxModule& m, const std::string& value) { laser(m).setBeamOn(parseSwitch(value)); }});
    // The accepted text is built once here from this module's rates, while the write checks
    // availability afresh each time.
    if (auto* withRates = dynamic_cast<KyraxModuleLTA*>(&module)) {
        list.push_back({"measuring_rate", ratesOf(*withRates),
                        [](KyraxModule& m) { return eMeasuringRate_ToString(rated(m).MeasuringRate()); },
                        [](KyraxModule& m, const std::string& value) {
                            // A name or a number is first matched against the whole enumeration.
                            const eMeasuringRate rate =
                                parseEnumeration(value, eMeasuringRate_FromString, eMeasuringRate_ToString);
                            // A rate that the enumeration names but this variant lacks is refused
                            // with InvalidValue, as an unknown name would be.
                            if (!rated(m).isMeasuringRateAvailable(rate))
                                throw InvalidValue{};
                            rated(m).setMeasuringRate(rate);
                        }});
    }
    // Filter and level cut time exist only on a laser head.
    if (dynamic_cast<KyraxModuleLTH*>(&module) != nullptr) {
        list.push_back({"filter", "Filter20kHz, Filter4kHz, Filter1kHz, Filter200Hz, Filter25Hz, Filter1Hz or Filter0Hz1",
                        [](KyraxModule& m) { return eFilter_ToString(head(m).Filter()); },
                        [](KyraxModule& m, const std::string& value) {
                            head(m).setFilter(parseEnumeration(value, eFilter_FromString, eFilter_ToString));
                        }});
        list.push_back({"level_cut_time", "a whole number from 0 to 10000",
                        [](KyraxModule& m) { return std::to_string(head(m).LevelCutTime()); },
                        [](KyraxModule& m, const std::string& value) {
                            // The upper bound is read from the module at each write, so the actual
                            // limit is whatever LevelCutTimeMax returns.
                            const int time = parseWhole(value);
                            if (time < 0 || time > head(m).LevelCutTimeMax())
                                throw InvalidValue{};
                            // The cast follows the range check, so a negative value never reaches
                            // the module.
                            head(m).setLevelCutTime((unsigned short)time);
                        }});
    }
}

} // namespace kyrax::settings
