// Applying a module's saved settings from a network document. A document may
// come from another module, an older library or an editor: one setting that
// names no value or that the module refuses is dropped, so the others still
// apply.
#pragma once

#include <exception>
#include <map>
#include <string>

namespace KyraxLibrary::detail {

// Calls apply(value) when `key` was saved; any failure of it is dropped.
template <typename Apply>
void ApplySavedSetting(const std::map<std::string, std::string>& values, const char* key, Apply apply)
{
    const auto saved = values.find(key);
    if (saved == values.end())
        return;
    try {
        apply(saved->second);
    } catch (const std::exception&) {
        // Dropped: the module keeps the setting it had.
    }
}

} // namespace KyraxLibrary::detail
