// The laser displacement sensor: an analogue-input kind whose beam the host
// switches on and off. The kinds with a measuring rate (LTA) and with a laser
// head behind the module's pipe (LTH) build on it.
#pragma once

#include "KyraxModuleAIM.h"

#include <atomic>

namespace KyraxLibrary {

class KyraxModuleLT : public KyraxModuleAIM {
public:
    KyraxModuleLT(NetworkConfiguration* network, int address);

    // The beam state last set; on until the host switches it. No bus traffic.
    bool BeamOn() const { return beamOn; }
    // Throws std::runtime_error "Unable to set beam state" when the module
    // refuses; the stored state is then unchanged.
    void setBeamOn(bool on);

private:
    // Set on one thread while queries read it on others.
    std::atomic<bool> beamOn{true};
};

} // namespace KyraxLibrary
