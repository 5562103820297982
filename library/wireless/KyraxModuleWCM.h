// The wireless connection module: a module on the bus that pairs with up to
// six wireless hand tools (WCM_Devices). It has no reading of its own; the
// tools' channels are read through their WCM_Device.
#pragma once

#include "KyraxModule.h"
#include "WCM_Devices.h"

#include <chrono>
#include <memory>

namespace KyraxLibrary {

class KyraxModuleWCM : public KyraxModule {
public:
    // Reads the scan duration and every device's fields; throws
    // std::runtime_error when any of them cannot be read.
    KyraxModuleWCM(NetworkConfiguration* network, int address);
    ~KyraxModuleWCM() override;

    WCM_Devices* Devices() const { return devices.get(); }
    int ScanDuration() const { return scanDuration; }

    // Reads and stores the scan duration (seconds).
    int getScanDuration();
    // Whether the module is still restarting.
    bool getRestartFlag();
    // Starts a restart and waits until the module reports it finished, or at
    // most about the scan duration (still restarting then is no error).
    void Restart();
    // The scan duration, then every device's fields in slot order; returns
    // the number of devices.
    int UpdateFieldData();

    // A wireless connection module measures nothing itself: this refuses with
    // std::runtime_error and sends nothing.
    int ReadingInCounts() override;

private:
    std::unique_ptr<WCM_Devices> devices;
    int scanDuration = 0;
};

} // namespace KyraxLibrary
