// The analogue input module reads a voltage like a probe. The air gauge keeps
// its settings in configuration items: pressures and readings with seven
// implied decimals, the limits in millimetres x 10^7 whatever unit it
// displays. Writing 1 to item 1 applies the mastering (the gauge is then
// mastered); writing 1 to item 12 puts every item back as the gauge left the
// factory. Both change the device type the gauge gives in its identity, so a
// host that re-reads it sees what happened.
#include "AirGauges.h"

#include "Probe.h"

namespace kyraxsim::detail {

namespace {

Bytes le(std::int64_t value, std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

InfoFields probeFields(const char* units, double countsPerUnit, int readFormat, int subType)
{
    InfoFields f;
    f.units = units;
    f.countsPerUnit = countsPerUnit;
    f.formatCode = 3;
    f.readFormat = readFormat;
    f.subType = subType;
    return f;
}

namespace item {
constexpr int ApplyMastering = 1;
constexpr int ResetFactory = 12;
constexpr int Mastered = 39;
}  // namespace item

class AnalogueInput : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::AIM; }
    std::string typeCode() const override { return "DA"; }
    std::string deviceType() const override { return "AIM/10V"; }
    InfoFields info() const override { return probeFields("V", 1638.4, 0, 0); }
};

class AirGauge : public Probe {
public:
    ModuleKind kind() const override { return ModuleKind::AGM; }
    std::string typeCode() const override { return "DP"; }
    std::string deviceType() const override { return "AGM"; }
    std::optional<std::string> currentDeviceType() const override { return state_; }
    InfoFields info() const override { return probeFields("mm", 10000, 2, 4); }
    std::map<int, Bytes> config() const override
    {
        return {
            {item::ApplyMastering, le(0, 1)},
            {4, le(10000000, 4)},          // master minimum pressure, 1.0
            {5, le(-500000, 8)},           // master minimum reading, -0.05 mm
            {6, le(30000000, 4)},          // master maximum pressure, 3.0
            {7, le(500000, 8)},            // master maximum reading, 0.05 mm
            {item::ResetFactory, le(0, 1)},
            {13, le(1234, 4)},             // passcode
            {15, le(0, 1)},                // show PSI
            {16, le(0, 1)},                // display rotation
            {17, le(0, 1)},                // display unit (mm)
            {24, le(0, 1)},                // keyboard rotation
            {28, le(21500000, 4)},         // pressure sensor, 2.15
            {34, le(0, 1)},                // measurement mode
            {item::Mastered, le(0, 1)},
            {41, le(0, 1)},                // no-display flag
            {42, le(300000, 8)},           // high limit, 0.03 mm
            {43, le(-300000, 8)},          // low limit, -0.03 mm
            {45, le(10, 4)},               // end band, microns
            {46, le(0, 4)},                // output pressure instead of reading
        };
    }
    void configWritten(Module& m, int written) override
    {
        if (written == item::ApplyMastering) {
            m.config()[item::ApplyMastering] = le(0, 1);
            m.config()[item::Mastered] = le(1, 1);
            state_ = "AGM/MASTERED";
        } else if (written == item::ResetFactory) {
            m.resetConfig();
            state_ = "AGM/FACTORY";
        }
    }

private:
    // The device type since the last mastering or reset; the bench's (or the
    // kind's) until then.
    std::optional<std::string> state_;
};

}  // namespace

std::unique_ptr<ModuleBehaviour> makeAnalogueInput()
{
    return std::make_unique<AnalogueInput>();
}

std::unique_ptr<ModuleBehaviour> makeAirGauge()
{
    return std::make_unique<AirGauge>();
}

}  // namespace kyraxsim::detail
