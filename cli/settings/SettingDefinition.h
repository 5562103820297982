// How a kind's settings are declared: a key, what it takes, how to read it
// from the module and, for those users change, how to write it.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <functional>
#include <string>
#include <vector>

namespace kyrax::settings {

struct SettingDefinition {
    std::string key;
    // The values it takes, for the error that names them ("14, 16 or 18").
    std::string accepted;
    std::function<std::string(KyraxLibrary::KyraxModule&)> read;
    // Empty for a setting the tool only shows.
    std::function<void(KyraxLibrary::KyraxModule&, const std::string&)> write;
};

using SettingList = std::vector<SettingDefinition>;

// Each kind's file appends its settings when the module is of its kind.
void addProbeSettings(KyraxLibrary::KyraxModule& module, SettingList& list);
void addInputSettings(KyraxLibrary::KyraxModule& module, SettingList& list);
void addDigitalIOSettings(KyraxLibrary::KyraxModule& module, SettingList& list);
void addAirGaugeSettings(KyraxLibrary::KyraxModule& module, SettingList& list);
void addLaserSettings(KyraxLibrary::KyraxModule& module, SettingList& list);
void addEncoderSettings(KyraxLibrary::KyraxModule& module, SettingList& list);

// Thrown by a setting's write for a value it cannot take; the caller turns it
// into a usage error naming the accepted values.
struct InvalidValue {};

// A whole number written in decimal, or InvalidValue.
int parseWhole(const std::string& text);

// An enumeration value from its text form (as the library names it) or its
// number, or InvalidValue.
template <typename Enum>
Enum parseEnumeration(const std::string& text, Enum (*fromString)(const std::string&),
                      std::string (*toString)(Enum))
{
    try {
        return fromString(text);
    } catch (const std::exception&) {
    }
    const Enum value = static_cast<Enum>(parseWhole(text));
    // Only numbers the enumeration names are taken.
    try {
        if (fromString(toString(value)) == value)
            return value;
    } catch (const std::exception&) {
    }
    throw InvalidValue{};
}

} // namespace kyrax::settings
