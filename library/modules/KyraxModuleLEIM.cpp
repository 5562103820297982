/*
 * Builds the second encoder interface kind on the first, changing only its starting status word.
 */
#include "KyraxModuleLEIM.h"

#include "KyraxModuleStatus.h"

namespace KyraxLibrary {

KyraxModuleLEIM::KyraxModuleLEIM(NetworkConfiguration* owner, int moduleAddress)
    : KyraxModuleEIM(owner, moduleAddress)
{
    status->setStatus(0x0800);
}

} // namespace KyraxLibrary
