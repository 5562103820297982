// Settings that are on or off: the words a user may give and the one shown.
#pragma once

#include "SettingDefinition.h"

#include <string>

namespace kyrax::settings {

// "on", "true" or "1"; "off", "false" or "0"; else InvalidValue.
inline bool parseSwitch(const std::string& text)
{
    if (text == "on" || text == "true" || text == "1")
        return true;
    if (text == "off" || text == "false" || text == "0")
        return false;
    throw InvalidValue{};
}

inline std::string switchText(bool on) { return on ? "on" : "off"; }

} // namespace kyrax::settings
