#include "KyraxReadType.h"

#include "KyraxUtilities.h"
#include "detail/ReadTypeInfoText.h"

#include <iterator>
#include <string_view>

namespace KyraxLibrary {

namespace {

// Type codes of the old rules, tried in this order. "MDM" comes first because
// it contains "DM": tried later, a motor drive module would be taken for a
// mini probe and read as one.
struct SetterByCode {
    std::string_view code;
    void (KyraxReadType::*setter)();
};
constexpr SetterByCode kSettersByCode[] = {
    {"MDM", &KyraxReadType::SetMDM},
    {"DP", &KyraxReadType::SetDP},
    {"LE", &KyraxReadType::SetLE},
    {"DE", &KyraxReadType::SetDE},
    {"DK", &KyraxReadType::SetDK},
    {"DD", &KyraxReadType::SetDD},
    {"DM", &KyraxReadType::SetDM},
    {"DL", &KyraxReadType::SetDL},
    {"DIOM", &KyraxReadType::SetDIOM},
    {"DIO2", &KyraxReadType::SetDIO2},
    {"DA", &KyraxReadType::SetDA},
};

// How a kind found by type code is narrowed further.
enum class Refinement { None, ProbeSubType, AnalogueSubType, EncoderInterfaceUnits };

struct KindByCode {
    std::string_view code;
    std::string_view description;
    eModuleType type;
    Refinement refinement;
};
// Kinds of the newer modules, tried in this order; "MDM" first for the same
// reason as above.
constexpr KindByCode kKindsByCode[] = {
    {"MDM", "Motor Drive Module", eModuleType::Unknown, Refinement::None},
    {"DP", "Digital Probe", eModuleType::DP, Refinement::ProbeSubType},
    {"LE", "Linear Encoder", eModuleType::LE, Refinement::None},
    {"DE", "Rotary Encoder", eModuleType::EIM, Refinement::None},
    {"DK", "Block Gauge", eModuleType::DP, Refinement::None},
    {"DD", "Digital Displacement", eModuleType::DP, Refinement::None},
    {"DM", "Mini Probe", eModuleType::DP, Refinement::None},
    {"DL", "Lever Probe", eModuleType::DP, Refinement::None},
    {"DU", "Flexure", eModuleType::DP, Refinement::None},
    {"DZ", "Short Probe", eModuleType::DP, Refinement::None},
    {"DIOM", "DIOM", eModuleType::DIOM, Refinement::None},
    {"DIO2", "DIO2", eModuleType::DIO2, Refinement::None},
    {"DA", "AIM (mA)", eModuleType::AIM, Refinement::AnalogueSubType},
    {"DH", "LEIM", eModuleType::LEIM, Refinement::EncoderInterfaceUnits},
    {"DIM", "DIM", eModuleType::DIM, Refinement::None},
    {"BASE", "Multi Channel Module", eModuleType::MultiChannel, Refinement::None},
    {"WCM", "WCM", eModuleType::WCM, Refinement::None},
};

// A "DP" module's sub-type names the sensor behind it.
struct ProbeSubKind {
    std::string_view description;
    eModuleType type;
};
constexpr ProbeSubKind kProbeSubKinds[] = {
    {"Digital Probe", eModuleType::DP},
    {"LT", eModuleType::LT},
    {"LTH", eModuleType::LTH},
    {"CONFOCAL", eModuleType::CONFOCAL},
    {"AGM", eModuleType::AGM},
    {"LTA", eModuleType::LTA},
};

template <typename Table>
auto FirstContainedIn(const std::string& code, const Table& table) -> decltype(&table[0])
{
    for (const auto& entry : table) {
        if (code.find(entry.code) != std::string::npos) {
            return &entry;
        }
    }
    return nullptr;
}

// Units whose stroke the module reports in thousandths.
bool StrokeInThousandths(const std::string& units)
{
    const std::string u = StringToUpper(StringTrim(units));
    return u == "V" || u == "MM" || u == "MV" || u == "UV" || u == "MV/V" || u == "UV/V";
}

eGeneration GenerationOfFirmware(std::int32_t firmwareVersion)
{
    if (firmwareVersion >= 150) {
        return eGeneration::Kyrax3;
    }
    if (firmwareVersion >= 100) {
        return eGeneration::Kyrax2_B;
    }
    return eGeneration::Kyrax2_A;
}

std::int32_t ReadCommandOfFormat(std::int32_t readFormat)
{
    switch (readFormat) {
    case 1:
        return 1;
    case 0:
    case 2:
        return 2;
    default:
        return 0;
    }
}

void RefineKind(KyraxReadType& format)
{
    const KindByCode* kind = FirstContainedIn(StringToUpper(format.typeCode), kKindsByCode);
    if (kind == nullptr) {
        format.description = format.typeCode;
        format.moduleType = eModuleType::Unknown;
        return;
    }
    format.description = std::string(kind->description);
    format.moduleType = kind->type;
    switch (kind->refinement) {
    case Refinement::ProbeSubType:
        if (format.subType >= 0 && format.subType < static_cast<std::int32_t>(std::size(kProbeSubKinds))) {
            const ProbeSubKind& sub = kProbeSubKinds[static_cast<std::size_t>(format.subType)];
            format.description = std::string(sub.description);
            format.moduleType = sub.type;
        }
        break;
    case Refinement::AnalogueSubType:
        if (format.subType == 1) {
            format.description = "LT";
            format.moduleType = eModuleType::LT;
        }
        break;
    case Refinement::EncoderInterfaceUnits:
        format.unitsText = "mm      ";
        break;
    case Refinement::None:
        break;
    }
}

} // namespace

void KyraxReadType::SetupIdentify(const std::string& moduleId_, const std::string& deviceType_,
                                  const std::string& version_, std::int32_t identifyStroke_)
{
    moduleId = moduleId_;
    deviceType = deviceType_;
    version = version_;
    identifyStroke = identifyStroke_;
}

void KyraxReadType::SetupGetInfo(std::int32_t legacyModule_, const std::string& typeCode_,
                                 std::int32_t subType_, std::int32_t infoValue_,
                                 std::int32_t firmwareVersion_, std::int32_t infoStroke_,
                                 const std::string& infoText_)
{
    legacyModule = legacyModule_;
    typeCode = typeCode_;
    subType = subType_;
    infoValue = infoValue_;
    firmwareVersion = firmwareVersion_;
    infoStroke = infoStroke_;
    infoText = infoText_;
}

void KyraxReadType::Process()
{
    if (legacyModule != 0) {
        // A first-generation module does not answer get-info: it is a probe,
        // read with the first read command whatever an earlier set-up of this
        // object left in familyLetter.
        typeCode = "DP  ";
        familyLetter = ' ';
        OldFormat(true);
    } else {
        familyLetter = (!typeCode.empty() && typeCode.front() == 'D') ? 'D' : ' ';
        if (detail::CarriesNewFormatMarker(infoText)) {
            NewFormat();
        } else {
            OldFormat(false);
        }
    }
    readCommand = ReadCommandOfFormat(readFormat);

    if (identifyStroke >= 1) {
        stroke = identifyStroke;
    } else if (infoStroke == 1 || (infoStroke == 0 && generation <= eGeneration::Kyrax2_B)) {
        stroke = 1.0;
    } else if (StrokeInThousandths(unitsText)) {
        stroke = infoStroke / 1000.0;
    } else {
        stroke = infoStroke;
    }
}

void KyraxReadType::OldFormat()
{
    OldFormat(true);
}

void KyraxReadType::OldFormat(bool old)
{
    oldFormat = old;
    readFormat = 1;
    resolutionFactor = 1;
    generation = old ? eGeneration::Classic : eGeneration::Kyrax2_A;
    if (const SetterByCode* entry = FirstContainedIn(typeCode, kSettersByCode)) {
        (this->*(entry->setter))();
    } else {
        SetUnknown();
    }
}

void KyraxReadType::NewFormat()
{
    unitsText = detail::InfoTextColumns(infoText, 1, 6);

    // A text that does not carry every number - a field blank, cut short or
    // not a number - is treated as one without numbers at all: nothing of it
    // is kept, the numbers come from the type code (OldFormat(false)), and
    // generation and kind are still taken from the firmware version and the
    // type code below. Those two do not come from the text, and they are what
    // decides which kind of module object is built: a wireless connection
    // module or a laser with a damaged text is still built as one.
    if (const auto numbers = detail::ParseInfoTextNumbers(infoText)) {
        countsPerUnit = numbers->countsPerUnit;
        unitOffset = numbers->unitOffset;
        formatCode = numbers->formatCode;
        readFormat = numbers->readFormat;
        resolutionFactor = numbers->resolutionFactor;
        oldFormat = false;
        extraInfoValue = numbers->extraInfoValue;
    } else {
        OldFormat(false);
    }

    generation = GenerationOfFirmware(firmwareVersion);
    RefineKind(*this);
}

void KyraxReadType::UpdateFullScale()
{
    std::int32_t fullScale = 16384;
    // One load: a resolution change on another thread gives the old full
    // scale or the new one.
    switch (std::int32_t(resolutionFactor)) {
    case 4:
        fullScale = 65536;
        break;
    case 16:
        fullScale = 262144;
        break;
    default:
        break;
    }
    // Every read path refreshes the full scale, on whichever thread reads;
    // written only when the resolution has changed.
    if (fullScaleCounts != fullScale)
        fullScaleCounts = fullScale;
}

} // namespace KyraxLibrary
