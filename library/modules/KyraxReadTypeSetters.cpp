// The set-up of each module kind when only its type code (and, for analogue
// input modules, its device type) says what it is.
#include "KyraxReadType.h"

#include "KyraxUtilities.h"

#include <stdexcept>
#include <string_view>

namespace KyraxLibrary {

namespace {

constexpr const char* kNoUnits = "      ";
constexpr const char* kMillimetres = "mm    ";

void SetKind(KyraxReadType& format, const char* description, eModuleType type,
             const char* units)
{
    format.description = description;
    format.moduleType = type;
    format.unitsText = units;
    format.unitOffset = 0.0;
}

// Probes: the identify stroke spans 16384 counts. A module that reported no
// stroke keeps the counts per unit it had, and its resolution factor too.
void SetProbe(KyraxReadType& format, const char* description, std::int32_t readFormat)
{
    SetKind(format, description, eModuleType::DP, kMillimetres);
    if (format.identifyStroke != 0) {
        format.countsPerUnit = 16384.0 / format.identifyStroke;
    }
    format.formatCode = 3;
    format.readFormat = readFormat;
}

// Modules without a reading of their own in units.
void SetUnitless(KyraxReadType& format, const char* description, eModuleType type,
                 std::int32_t readFormat)
{
    SetKind(format, description, type, kNoUnits);
    format.countsPerUnit = 1.0;
    format.readFormat = readFormat;
    format.resolutionFactor = 1;
}

// Analogue input variants by the number in their device type. Counts per unit
// are 16384 counts over the span, kept at the precision the modules use.
struct AnalogueVariant {
    std::int32_t number;
    const char* description;
    const char* units;
    double countsPerUnit;
    double unitOffset;
    std::int32_t formatCode;
};
constexpr AnalogueVariant kAnalogueVariants[] = {
    {469781, "AIM (V) 0 to 3.4V", " V ", 4818.824, 0.0, 3},
    {379088, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3},
    {641277, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3},
    {337977, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3},
    {412563, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3},
    {426176, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3},
    {507001, "AIM(mA) 4 - 20 mA", "mA", 1024.0, 4.0, 3},
    {580956, "AIM(mA) 4 - 20 mA", "mA", 1024.0, 4.0, 3},
    {566042, "AIM(mA) 4 - 20 mA", "mA", 1024.0, 4.0, 3},
    {325315, "AIM (V) 0 to 10V", " V ", 1638.4, 0.0, 3},
    {491726, "AIM (V) 0 to 10V", " V ", 1638.4, 0.0, 3},
    {319658, "AIM (V) 0 to 10V", " V ", 1638.4, 0.0, 3},
    {336624, "AIM (V) 0 to 10V", " V ", 1638.4, 0.0, 3},
    {349351, "AIM (V) 0 to 5.0V", " V ", 3276.8, 0.0, 3},
    {605548, "AIM (V) -1V to +1V", " V ", 8192.0, -1.0, 3},
    {330408, "AIM (V) 0 to 24.0V", " V ", 682.6667, 0.0, 3},
    {345061, "PT100 -50 to +250 DegC", "DegC", 54.61333, -50.0, 6},
    {527355, "Load Cell 0 - 300g", " g ", 54.6133, 0.0, 6},
    {519242, "PT100 -50 to +850 DegC", "DegC", 18.20444, -50.0, 6},
};

// The variant number is the up to six characters after the first one of the
// device type ("A469781" -> 469781).
const AnalogueVariant* FindAnalogueVariant(const std::string& deviceType)
{
    if (deviceType.empty()) {
        return nullptr;
    }
    std::int32_t number = 0;
    try {
        number = KyraxNumberStrToInt(deviceType.substr(1, 6));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
    for (const AnalogueVariant& variant : kAnalogueVariants) {
        if (variant.number == number) {
            return &variant;
        }
    }
    return nullptr;
}

} // namespace

void KyraxReadType::SetDP()
{
    SetProbe(*this, "Digital Probe", familyLetter == 'D' ? 0 : 1);
}

void KyraxReadType::SetLE()
{
    SetKind(*this, "Linear Encoder", eModuleType::LE, kMillimetres);
    countsPerUnit = 20000.0;
    formatCode = 3;
    readFormat = 2;
    resolutionFactor = 1;
}

void KyraxReadType::SetDE()
{
    SetUnitless(*this, "Encoder Input Module", eModuleType::EIM, 2);
    formatCode = 6;
}

void KyraxReadType::SetDK()
{
    SetProbe(*this, "Block Gauge", 0);
}

void KyraxReadType::SetDD()
{
    SetProbe(*this, "Digital Displacement", 0);
}

void KyraxReadType::SetDM()
{
    SetProbe(*this, "Mini Probe", 0);
}

void KyraxReadType::SetDL()
{
    SetProbe(*this, "Lever Probe", 0);
}

void KyraxReadType::SetDIOM()
{
    SetUnitless(*this, "DIOM", eModuleType::DIOM, 1);
    formatCode = 6;
}

void KyraxReadType::SetDIO2()
{
    SetUnitless(*this, "DIO2", eModuleType::DIO2, 1);
    formatCode = 6;
}

void KyraxReadType::SetMDM()
{
    SetUnitless(*this, "MDM", eModuleType::Unknown, -1);
}

void KyraxReadType::SetUnknown()
{
    SetUnitless(*this, "Unknown", eModuleType::Unknown, -1);
}

void KyraxReadType::SetDA()
{
    moduleType = eModuleType::AIM;
    const AnalogueVariant* variant = FindAnalogueVariant(deviceType);
    if (variant == nullptr) {
        SetUnknown();
        return;
    }
    description = variant->description;
    unitsText = variant->units;
    countsPerUnit = variant->countsPerUnit;
    unitOffset = variant->unitOffset;
    formatCode = variant->formatCode;
    readFormat = 0;
}

} // namespace KyraxLibrary
