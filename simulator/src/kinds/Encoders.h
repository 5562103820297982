// The encoder kinds: the linear encoder (LE) and the encoder interface
// modules (EIM, LEIM).
#pragma once

#include "Module.h"

#include <memory>

namespace kyraxsim::detail {

std::unique_ptr<ModuleBehaviour> makeEncoder(ModuleKind kind);

}  // namespace kyraxsim::detail
