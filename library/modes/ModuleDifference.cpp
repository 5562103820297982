#include "ModuleDifference.h"

#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "NetworkConfiguration.h"

#include <stdexcept>

namespace KyraxLibrary {

ModuleDifference::ModuleDifference(KyraxModule* owner) : module(owner) {}

void ModuleDifference::setEnabled(bool enable)
{
    if (!enable) {
        enabled = false;
        return;
    }
    if (module->Network()->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot change module enable state during an kyrax operation");
    if (differenceMode == eDifferenceMode::ModeNone)
        throw std::runtime_error("Module is not difference mode capable.");
    if (auto* probe = dynamic_cast<KyraxModuleDP*>(module); probe && probe->Resolution() != eResolution::res14Bit)
        throw std::runtime_error("Module must be set to 14bit resolution for difference mode.");
    enabled = true;
}

} // namespace KyraxLibrary
