// The linear encoder and the encoder interface modules (both types).
#include "SettingDefinition.h"

namespace kyrax::settings {

using namespace KyraxLibrary;

namespace {

// The preset both encoder kinds take, in counts.
template <typename Encoder>
SettingDefinition presetSetting()
{
    // One definition serves both encoder kinds, because each offers PresetInCounts and
    // setPresetInCounts; the template argument picks the cast.
    return {"preset", "a whole number of counts",
            [](KyraxModule& m) { return std::to_string(dynamic_cast<Encoder&>(m).PresetInCounts()); },
            [](KyraxModule& m, const std::string& value) {
                dynamic_cast<Encoder&>(m).setPresetInCounts(parseWhole(value));
            }};
}

} // namespace

// Appends the linear-encoder settings or the encoder-interface settings; a module matching neither
// gets nothing.
void addEncoderSettings(KyraxModule& module, SettingList& list)
{
    // The linear encoder is checked first and returns once done, so a module matching both casts
    // gets only the direction and preset settings.
    if (dynamic_cast<KyraxModuleLE*>(&module) != nullptr) {
        // The counting direction applies only to the linear encoder.
        list.push_back({"direction", "Normal or Reversed (or 0, 1)",
                        [](KyraxModule& m) { return eDirection_ToString(dynamic_cast<KyraxModuleLE&>(m).Direction()); },
                        [](KyraxModule& m, const std::string& value) {
                            dynamic_cast<KyraxModuleLE&>(m).setDirection(
                                parseEnumeration(value, eDirection_FromString, eDirection_ToString));
                        }});
        // The preset comes last for both kinds.
        list.push_back(presetSetting<KyraxModuleLE>());
        return;
    }
    // Past this point the module must be an encoder interface, or nothing is appended.
    if (dynamic_cast<KyraxModuleEIM*>(&module) == nullptr)
        return;
    // The electrical kind of the interface's input.
    list.push_back({"interface_type", "Differential or SingleEnded (or 0, 1)",
                    [](KyraxModule& m) {
                        return eEncoderInterfaceType_ToString(dynamic_cast<KyraxModuleEIM&>(m).EimInterfaceType());
                    },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleEIM&>(m).setEimInterfaceType(
                            parseEnumeration(value, eEncoderInterfaceType_FromString, eEncoderInterfaceType_ToString));
                    }});
    // How the interface counts its input signals, taken by name or by a number from 0 to 4.
    list.push_back({"quadrature_mode", "quadX1, quadX2, quadX4, CountAB or CountDIR (or 0 to 4)",
                    [](KyraxModule& m) {
                        return eQuadratureMode_ToString(dynamic_cast<KyraxModuleEIM&>(m).QuadratureMode());
                    },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleEIM&>(m).setQuadratureMode(
                            parseEnumeration(value, eQuadratureMode_FromString, eQuadratureMode_ToString));
                    }});
    // What the interface does on a reference mark, taken by name or by a number from 0 to 4.
    list.push_back({"reference_action", "None, ContinuousReset, ContinuousPreset, Reset or Preset (or 0 to 4)",
                    [](KyraxModule& m) { return eRefAction_ToString(dynamic_cast<KyraxModuleEIM&>(m).RefAction()); },
                    [](KyraxModule& m, const std::string& value) {
                        dynamic_cast<KyraxModuleEIM&>(m).setRefAction(
                            parseEnumeration(value, eRefAction_FromString, eRefAction_ToString));
                    }});
    // Same preset setting as the linear encoder, cast to the interface type.
    list.push_back(presetSetting<KyraxModuleEIM>());
}

} // namespace kyrax::settings
