// Each module kind's settings as the tool shows them (scan) and changes them
// (set). A module's settings are those of every class its kind is built
// from, base class first: an air gauge shows the probe's resolution and
// averaging before its own.
#pragma once

#include "Records.h"

#include <KyraxLibrary/KyraxLibrary.h>

#include <string>

namespace kyrax {

// key=value for every setting of the module's kind, read from the module; a
// setting that cannot be read shows "?" rather than failing the listing.
NamedValues readSettings(KyraxLibrary::KyraxModule* module);

// Changes one setting. Throws UsageError for a key the kind does not have or
// a value the setting does not take, naming what it does take; the module's
// own refusal comes through as the library's exception.
void changeSetting(KyraxLibrary::KyraxModule* module, const std::string& key, const std::string& value);

} // namespace kyrax
