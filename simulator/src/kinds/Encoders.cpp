// The encoder kinds. They count positions with a direction and a preset (the
// common command set applies both to an encoder's reading) and look for their
// reference mark; the encoder interface modules also take their interface
// settings and can be set up as the dynamic master whose triggers pace an
// External dynamic collection.
#include "kinds/Encoders.h"

namespace kyraxsim::detail {

namespace {

// Set modes of the encoder interface modules.
namespace encoderMode {
constexpr int MasterSizeHigh = 64;
constexpr int MasterSizeLow = 65;
constexpr int MasterModuleCount = 66;
constexpr int MasterCustomRate = 67;
constexpr int InterfaceType = 70;
constexpr int Quadrature = 71;
constexpr int ReferenceAction = 75;
constexpr int TxSync = 76;
constexpr int HoldOffLow = 78;
constexpr int HoldOffHigh = 79;
}  // namespace encoderMode

// The broadcast control action that ends a dynamic collection.
constexpr int EndDynamicAction = 21;

// Reference actions 0 to 4, and the dynamic trigger actions 5 and 6.
constexpr int LastReferenceAction = 6;

InfoFields encoderFields(const char* units, double countsPerUnit, int formatCode)
{
    InfoFields f;
    f.units = units;
    f.countsPerUnit = countsPerUnit;
    f.formatCode = formatCode;
    f.readFormat = 2;
    return f;
}

class Encoder : public ModuleBehaviour {
public:
    Encoder(ModuleKind kind, const char* code) : kind_(kind), code_(code) {}
    ModuleKind kind() const override { return kind_; }
    bool isEncoder() const override { return true; }
    // Of the encoder kinds only the encoder interface module paces a buffered
    // grid, and only the linear encoder keeps a difference record.
    bool buffersAsMaster() const override { return kind_ == ModuleKind::EIM; }
    int differenceRecord() const override { return kind_ == ModuleKind::LE ? 2 : 0; }
    std::string typeCode() const override { return code_; }
    std::string deviceType() const override { return kind_ == ModuleKind::LE ? "LE/25" : "EIM/TTL"; }
    std::uint16_t statusWord() const override { return kind_ == ModuleKind::LE ? 0x0804 : 0x0800; }
    InfoFields info() const override
    {
        if (kind_ == ModuleKind::LE) {
            return encoderFields("mm", 20000, 3);
        }
        return encoderFields("", 1, 6);
    }
    int setMode(Module& m, int mode, int value) override
    {
        if (kind_ == ModuleKind::LE) {
            return -1;
        }
        ModuleState& s = m.mutableState();
        switch (mode) {
        case encoderMode::InterfaceType:
            return store(s.interfaceType, value, 1);
        case encoderMode::Quadrature:
            return store(s.quadratureMode, value, 4);
        case encoderMode::ReferenceAction:
            return store(s.refAction, value, LastReferenceAction);
        case encoderMode::TxSync:
            s.dynamicMasterTxSync = static_cast<std::int16_t>(value);
            s.dynamicMasterArmed = value != 0 && s.dynamicMasterModules > 0;
            return 0;
        case encoderMode::HoldOffLow:
            s.holdOff = (s.holdOff & 0xFFFF0000u) | static_cast<std::uint32_t>(value);
            return 0;
        case encoderMode::HoldOffHigh:
            // The first encoder interface module counts its hold-off in 16
            // bits and does not know the high half.
            if (kind_ == ModuleKind::EIM) {
                return moduleError::ModeNotValid;
            }
            s.holdOff = (s.holdOff & 0xFFFFu) | (static_cast<std::uint32_t>(value) << 16);
            return 0;
        case encoderMode::MasterSizeHigh:
            s.dynamicMasterTriggers = (s.dynamicMasterTriggers & 0xFFFFu) | (static_cast<std::uint32_t>(value) << 16);
            return 0;
        case encoderMode::MasterSizeLow:
            s.dynamicMasterTriggers = (s.dynamicMasterTriggers & 0xFFFF0000u) | static_cast<std::uint32_t>(value);
            return 0;
        case encoderMode::MasterModuleCount:
            s.dynamicMasterModules = value;
            return 0;
        case encoderMode::MasterCustomRate:
            if (value > 1) {
                return moduleError::ArgumentNotValid;
            }
            s.dynamicMasterCustom = value == 1;
            return 0;
        default:
            return -1;
        }
    }

    void control(Module& m, int action, Clock::time_point) override
    {
        if (action == EndDynamicAction) {
            m.mutableState().dynamicMasterArmed = false;
        }
    }

private:
    static int store(int& setting, int value, int largest)
    {
        if (value > largest) {
            return moduleError::ArgumentNotValid;
        }
        setting = value;
        return 0;
    }

    ModuleKind kind_;
    const char* code_;
};

}  // namespace

std::unique_ptr<ModuleBehaviour> makeEncoder(ModuleKind kind)
{
    switch (kind) {
    case ModuleKind::EIM:
        return std::make_unique<Encoder>(ModuleKind::EIM, "DE");
    case ModuleKind::LEIM:
        return std::make_unique<Encoder>(ModuleKind::LEIM, "DH");
    default:
        return std::make_unique<Encoder>(ModuleKind::LE, "LE");
    }
}

}  // namespace kyraxsim::detail
