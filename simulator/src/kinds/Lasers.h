// The laser kinds: LT (beam switch), LTA (measuring rate in configuration
// memory, by variant) and LTH (a laser head behind the module's pipe).
#pragma once

#include "../Module.h"

#include <memory>

namespace kyraxsim::detail {

std::unique_ptr<ModuleBehaviour> makeLaser(ModuleKind kind);

}  // namespace kyraxsim::detail
