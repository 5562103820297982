// The six pairing slots of a wireless connection module, in slot order.
#pragma once

#include "WCM_Device.h"

#include <memory>
#include <vector>

namespace KyraxLibrary {

class KyraxModuleWCM;

class WCM_Devices {
public:
    static constexpr int SlotCount = 6;

    explicit WCM_Devices(KyraxModuleWCM* owner);

    int DeviceCount() const { return int(devices.size()); }
    // slot from 0 to 5.
    WCM_Device* GetDevice(int slot) const { return devices[std::size_t(slot)].get(); }

private:
    KyraxModuleWCM* owner;
    std::vector<std::unique_ptr<WCM_Device>> devices;
};

} // namespace KyraxLibrary
