/*
 * Refreshes a module's status word and error code with its get-status command; the error code's
 * description comes from the library's error table.
 */
#include "KyraxModuleStatus.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModule.h"

#include <stdexcept>

namespace KyraxLibrary {

KyraxModuleStatus::KyraxModuleStatus(KyraxModule* owner) : module(owner) {}

std::string KyraxModuleStatus::ErrorString() const { return GetErrorDescriptionInternal(int(errorCode.load())); }

void KyraxModuleStatus::UpdateStatus()
{
    if (!module->GetStatusCapable())
        throw std::runtime_error("This module is not GetStatus capable");
    // No hold of the exchange is taken here: callers such as the reference-mark poll hold it
    // themselves.
    const KyraxStatusErrorValue reply = KyraxCommands().KyraxGetStatus(module->Network(), module->Address());
    if (reply.Status != 0)
        throw std::runtime_error("Get status error - " + GetErrorDescriptionInternal(reply.Status));
    status = reply.Value;
    errorCode = eKyraxErrors(reply.Error);
}

} // namespace KyraxLibrary
