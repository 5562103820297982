// The module kinds: what each kind announces about itself and the settings it
// takes beyond the common command set.
#include "Module.h"
#include "kinds/DigitalIO.h"
#include "kinds/AirGauges.h"
#include "kinds/Lasers.h"
#include "kinds/Probe.h"
#include "kinds/Encoders.h"

#include "kyraxsim/Wire.h"

#include <algorithm>

#include <cstring>

namespace kyraxsim::detail {

namespace {

// Packs the arguments into an InfoFields field by field; subType and variant default to 0, so
// kinds that do not use them pass only the first five values.
InfoFields fields(const char* units, double countsPerUnit, double offset, int formatCode, int readFormat,
                  int subType = 0, int variant = 0)
{
    InfoFields f;
    f.units = units;
    f.countsPerUnit = countsPerUnit;
    f.offset = offset;
    f.formatCode = formatCode;
    f.readFormat = readFormat;
    f.subType = subType;
    f.variant = variant;
    return f;
}

// A Probe that changes only what it reports about itself: kind DP, device type "DP/2/S",
// millimetres at 8192 counts per unit with offset 0. All reading behaviour comes from Probe.
class DigitalProbe : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::DP; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "DP/2/S"; }
    InfoFields info() const override { return fields("mm", 8192, 0, 3, 2); }
};

// A digital input module reads continuously, on its switch, or on a sample
// control (read mode 2), which latches one reading and raises new-reading-ready
// until it is read.
class DigitalInput : public ModuleBehaviour {
public:
    ModuleKind kind() const override { return ModuleKind::DIM; }
    std::string typeCode() const override { return "DIM"; }
    std::string deviceType() const override { return "DIM/TTL"; }
    InfoFields info() const override { return fields("mm", 16384, 0, 3, 2); }
    // Only mode 90 is handled here; any other mode returns -1 and changes nothing. Values above 2
    // are refused. A mode change drops any latched reading, so right after switching to mode 2,
    // reads pass the raw value through until the first sample control.
    int setMode(Module& m, int mode, int value) override
    {
        if (mode != 90) {
            return -1;
        }
        if (value > 2) {
            return moduleError::ArgumentNotValid;
        }
        m.mutableState().readMode = value;
        m.latched.reset();
        m.latchedFresh = false;
        return 0;
    }
    // Action 30 latches a sample only in read mode 2; other actions, and action 30 in other modes,
    // do nothing.
    void control(Module& m, int action, Clock::time_point now) override
    {
        if (action == 30 && m.mutableState().readMode == 2) {
            m.latched = m.sourceSample(now);
            m.latchedFresh = true;
        }
    }
    // The latched reading is kept after it is returned, so repeated reads give the same value
    // until the next sample control; only the fresh flag is cleared, which turns newReadingReady
    // false.
    ReadingStep reading(Module& m, ReadingStep raw) override
    {
        if (m.mutableState().readMode != 2 || !m.latched) {
            return raw;
        }
        m.latchedFresh = false;
        return *m.latched;
    }
    // Outside read mode 2 a reading is always ready; in mode 2 only between a sample control and
    // the next read.
    bool newReadingReady(const Module& m) const override
    {
        return m.readMode() != 2 || m.latchedFresh;
    }
};

}  // namespace

// The three encoder kinds share one factory that is told the kind, and so do the three laser
// kinds; the two digital I/O kinds differ only by the flag passed. A value matching no case falls
// through to a digital probe.
std::unique_ptr<ModuleBehaviour> makeBehaviour(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::DP:
        return std::make_unique<DigitalProbe>();
    case ModuleKind::DIM:
        return std::make_unique<DigitalInput>();
    case ModuleKind::LE:
    case ModuleKind::EIM:
    case ModuleKind::LEIM:
        return makeEncoder(kind);
    case ModuleKind::DIOM:
        return makeDigitalIO(false);
    case ModuleKind::DIO2:
        return makeDigitalIO(true);
    case ModuleKind::AGM:
        return makeAirGauge();
    case ModuleKind::AIM:
        return makeAnalogueInput();
    case ModuleKind::LT:
    case ModuleKind::LTH:
    case ModuleKind::LTA:
        return makeLaser(kind);
    case ModuleKind::WCM:
        return makeWirelessConnection();
    }
    return std::make_unique<DigitalProbe>();
}

}  // namespace kyraxsim::detail
