// The digital probe (and every kind built on it) and the digital input module.
#include "SettingDefinition.h"

namespace kyrax::settings {

using namespace KyraxLibrary;

// The dynamic_cast also matches any type derived from KyraxModuleDP, so every probe kind built on
// it gets both settings.
void addProbeSettings(KyraxModule& module, SettingList& list)
{
    if (dynamic_cast<KyraxModuleDP*>(&module) == nullptr)
        return;
    // The resolution is taken by name or by its bit count.
    list.push_back({"resolution", "res14Bit, res16Bit or res18Bit (or 14, 16, 18)",
                    [](KyraxModule& m) { return eResolution_ToString(dynamic_cast<KyraxModuleDP&>(m).Resolution()); },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleDP&>(m).setResolution(
                            parseEnumeration(value, eResolution_FromString, eResolution_ToString));
                    }});
    // Averaging is taken by name or by its sample count, which runs in powers of two from 1 to
    // 256.
    list.push_back({"averaging", "average1 to average256 (or 1, 2, 4, ..., 256)",
                    [](KyraxModule& m) { return eAveraging_ToString(dynamic_cast<KyraxModuleDP&>(m).Averaging()); },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleDP&>(m).setAveraging(
                            parseEnumeration(value, eAveraging_FromString, eAveraging_ToString));
                    }});
}

// The digital input module gets only its read mode; any other module gets nothing.
void addInputSettings(KyraxModule& module, SettingList& list)
{
    if (dynamic_cast<KyraxModuleDIM*>(&module) == nullptr)
        return;
    // parseEnumeration also takes the numeric value, although the accepted text lists only the
    // names.
    list.push_back({"read_mode", "ReadContinuous, ReadOnSwitch or ReadOnSample",
                    [](KyraxModule& m) { return eDimReadMode_ToString(dynamic_cast<KyraxModuleDIM&>(m).ReadMode()); },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleDIM&>(m).setReadMode(
                            parseEnumeration(value, eDimReadMode_FromString, eDimReadMode_ToString));
                    }});
}

} // namespace kyrax::settings
