// The laser with a selectable measuring rate, kept in the module's
// configuration memory. Which rates a laser offers depends on its variant,
// the digit its information text carries.
#pragma once

#include "KyraxModuleLT.h"

namespace KyraxLibrary {

class KyraxModuleLTA : public KyraxModuleLT {
public:
    KyraxModuleLTA(NetworkConfiguration* network, int address);

    // The rates this laser's variant offers, slowest first; empty for a
    // variant the library does not know.
    virtual std::vector<eMeasuringRate> AvailableMeasuringRates();
    bool isMeasuringRateAvailable(eMeasuringRate rate);

    // Read from the module each time. Throws std::runtime_error "Unable to
    // get measuring rate." when it cannot be read.
    eMeasuringRate MeasuringRate();
    // Throws std::runtime_error "Unable to set measuring rate." when the
    // module does not take it. The rate is not checked against the list of
    // available rates: the module decides.
    void setMeasuringRate(eMeasuringRate rate);

    // After the digital probe's keys: MeasuringRate.
    void LoadXML(std::map<std::string, std::string> values) override;
    std::string SaveXML() override;
};

} // namespace KyraxLibrary
