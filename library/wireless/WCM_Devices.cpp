/*
 * Creates one WCM_Device for each slot number from 0 to 5, all sharing the same module.
 */
#include "WCM_Devices.h"

namespace KyraxLibrary {

WCM_Devices::WCM_Devices(KyraxModuleWCM* module) : owner(module)
{
    for (int slot = 0; slot < SlotCount; ++slot)
        devices.push_back(std::make_unique<WCM_Device>(slot, owner));
}

} // namespace KyraxLibrary
