// The encoder kinds: the linear encoder (LE) and the encoder interface
// modules (EIM, LEIM).
#pragma once

#include "Module.h"

#include <chrono>
#include <memory>
#include <optional>

namespace kyraxsim::detail {

std::unique_ptr<ModuleBehaviour> makeEncoder(ModuleKind kind);

// The sample interval of an External dynamic collection: the TxSync of the
// dynamic master among `modules` that the bus at `busSpeed` reaches, in timing
// units of 102.4 us; nullopt when no module there is set up as one.
std::optional<std::chrono::nanoseconds> dynamicMasterInterval(std::vector<Module>& modules, Speed busSpeed);

}  // namespace kyraxsim::detail
