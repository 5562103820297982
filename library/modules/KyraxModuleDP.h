// The digital probe: a gauging probe whose resolution (14, 16 or 18 bits) and
// averaging are set on the module. The analogue input, air gauge and laser
// kinds derive from it.
#pragma once

#include "KyraxModule.h"

#include <atomic>
#include <vector>

namespace KyraxLibrary {

class KyraxModuleDP : public KyraxModule {
public:
    KyraxModuleDP(NetworkConfiguration* network, int address);

    virtual std::vector<eAveraging> AvailableAveragings();
    virtual std::vector<eResolution> AvailableResolutions();

    // The averaging last set on or read from the module; no bus traffic.
    eAveraging Averaging() const { return averaging; }
    // Throws KyraxException with the module's code when it refuses; the
    // stored averaging is then unchanged.
    void setAveraging(eAveraging value);
    // From the reading format's resolution factor; no bus traffic.
    eResolution Resolution();
    // Throws std::runtime_error "Unable to set resolution" when the module
    // refuses. Any resolution other than 16 or 18 bits counts as 14 bits.
    void setResolution(eResolution value);
    bool isAverageAvailable(eAveraging value);
    bool isResolutionAvailable(eResolution value);

    // Averaging and Resolution in a network document, after the base keys.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;

    // Takes the averaging the module keeps in its memory (newer modules), or
    // 16 when it cannot be read. Never throws.
    void readDefaultAveraging();

private:
    // Set on one thread while queries read it on others.
    std::atomic<eAveraging> averaging{eAveraging::average16};
};

} // namespace KyraxLibrary
