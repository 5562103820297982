/*
 * Reads and changes a module's settings through one list of entries, rebuilt on each call from the
 * six families of settings. readSettings reads every entry and shows "?" for one whose read
 * throws. changeSetting writes the first writable entry whose key matches, turning an InvalidValue
 * into a UsageError that says what the key accepts. When no writable key matches, the error names
 * the module type and its writable keys.
 */
#include "ModuleSettings.h"

#include "Failure.h"
#include "settings/SettingDefinition.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace kyrax {

using namespace KyraxLibrary;

namespace settings {

int parseWhole(const std::string& text)
{
    // An empty text is refused here because strtol would return 0 for it without complaint.
    if (text.empty())
        throw InvalidValue{};
    char* end = nullptr;
    errno = 0;
    // strtol accepts leading blanks and a sign in base 10, so " -12" passes. Trailing characters
    // such as the x in "12x" are refused, and the bounds check refuses longs that do not fit an
    // int.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        throw InvalidValue{};
    return static_cast<int>(value);
}

} // namespace settings

namespace {

settings::SettingList settingsOf(KyraxModule& module)
{
    settings::SettingList list;
    settings::addProbeSettings(module, list);
    settings::addInputSettings(module, list);
    settings::addDigitalIOSettings(module, list);
    settings::addAirGaugeSettings(module, list);
    settings::addLaserSettings(module, list);
    settings::addEncoderSettings(module, list);
    return list;
}

std::string keysOf(const settings::SettingList& list)
{
    std::string keys;
    for (const auto& setting : list) {
        if (setting.write)
            keys += (keys.empty() ? "" : ", ") + setting.key;
    }
    return keys;
}

} // namespace

NamedValues readSettings(KyraxModule* module)
{
    NamedValues values;
    // Entries without a write function are read and listed too.
    for (const auto& setting : settingsOf(*module)) {
        std::string value;
        try {
            value = setting.read(*module);
        } catch (const std::exception&) {
            value = "?";
        }
        values.emplace_back(setting.key, value);
    }
    return values;
}

void changeSetting(KyraxModule* module, const std::string& key, const std::string& value)
{
    const settings::SettingList list = settingsOf(*module);
    for (const auto& setting : list) {
        // A key that exists but cannot be written counts as unknown, so the error lists only the
        // writable keys.
        if (setting.key != key || !setting.write)
            continue;
        try {
            setting.write(*module, value);
        } catch (const settings::InvalidValue&) {
            throw UsageError(key + " takes " + setting.accepted + ", not \"" + value + "\"");
        }
        return;
    }
    const std::string kind = eModuleType_ToString(module->ModuleType());
    const std::string keys = keysOf(list);
    throw UsageError("a " + kind + " module has no setting \"" + key + "\"; " +
                     (keys.empty() ? "it has none that can be changed" : "its settings: " + keys));
}

} // namespace kyrax
