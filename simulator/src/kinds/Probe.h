// Gauging probes and the kinds built on them (analogue inputs, air gauges,
// lasers) take averaging (mode 50) and resolution (mode 51); a kind adds its
// own modes through probeMode.
#pragma once

#include "../Module.h"

namespace kyraxsim::detail {

class Probe : public ModuleBehaviour {
public:
    bool isProbe() const override { return true; }
    bool buffers() const override { return true; }
    int differenceRecord() const override { return 1; }
    int setMode(Module& m, int mode, int value) override
    {
        if (mode == 50) {
            if (!m.spec().answersGetInfo) {
                return moduleError::AverageChangeNotAllowed;
            }
            if (value < 1 || value > 256 || (value & (value - 1)) != 0) {
                return moduleError::AverageNotValid;
            }
            m.mutableState().averaging = value;
            return 0;
        }
        if (mode == 51) {
            if (!m.spec().answersGetInfo) {
                return moduleError::ResolutionChangeNotAllowed;
            }
            const int factor = value == 14 ? 1 : value == 16 ? 4 : value == 18 ? 16 : 0;
            if (factor == 0) {
                return moduleError::ResolutionNotValid;
            }
            m.setResolutionFactor(factor);
            return 0;
        }
        return probeMode(m, mode, value);
    }

protected:
    virtual int probeMode(Module&, int, int) { return -1; }
};

}  // namespace kyraxsim::detail
