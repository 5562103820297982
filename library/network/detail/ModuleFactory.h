// Turns a module's kind, as its reading format names it, into the module
// object of that kind.
#pragma once

#include "KyraxEnumerations.h"
#include "KyraxModule.h"

#include <memory>

namespace KyraxLibrary::detail {

std::unique_ptr<KyraxModule> CreateModule(eModuleType type, NetworkConfiguration* config, int address);

} // namespace KyraxLibrary::detail
