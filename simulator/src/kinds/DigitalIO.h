// The digital I/O kinds: the first generation (8 pins, each an input or an
// output) and the second (outputs 0 to 3, inputs 4 to 9, settings in
// configuration memory, able to pace an External dynamic stream).
#pragma once

#include "../Module.h"

#include <memory>

namespace kyraxsim::detail {

std::unique_ptr<ModuleBehaviour> makeDigitalIO(bool secondGeneration);

}  // namespace kyraxsim::detail
