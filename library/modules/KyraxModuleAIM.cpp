/*
 * Builds the analogue input module as a digital probe, giving its status object the new-reading
 * bit.
 */
#include "KyraxModuleAIM.h"

#include "KyraxModuleStatus.h"

namespace KyraxLibrary {

namespace {

constexpr std::int32_t NewReadingReadyBit = 0x0800;

} // namespace

KyraxModuleAIM::KyraxModuleAIM(NetworkConfiguration* owner, int moduleAddress) : KyraxModuleDP(owner, moduleAddress)
{
    status->setStatus(NewReadingReadyBit);
}

} // namespace KyraxLibrary
