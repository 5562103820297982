// The analogue input module and the air gauge: probe kinds, the gauge with its
// settings in configuration memory.
#pragma once

#include "../Module.h"

#include <memory>

namespace kyraxsim::detail {

std::unique_ptr<ModuleBehaviour> makeAnalogueInput();
std::unique_ptr<ModuleBehaviour> makeAirGauge();

}  // namespace kyraxsim::detail
