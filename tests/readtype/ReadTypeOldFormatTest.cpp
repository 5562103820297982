// Set-up from the type code alone: first-generation modules, texts without
// numbers, and analogue input variants named by their device type.
#include "ReadTypeFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace KyraxLibrary::test {
namespace {

// A descriptor that has not been processed keeps readFormat -1, and Read then gives 0.0 even for
// 8192 counts. On a two-millimetre probe further down, that same count reads 1.0. The default
// unitsText is eight characters wide, while the processed kinds below use six.
TEST(ReadTypeDefaults, NewDescriptorCannotBeReadUntilProcessed)
{
    const KyraxReadType format;
    EXPECT_EQ(format.familyLetter, ' ');
    EXPECT_EQ(format.countsPerUnit, 1.0);
    EXPECT_EQ(format.unitsText, "mm      ");
    EXPECT_EQ(format.unitOffset, 0.0);
    EXPECT_EQ(format.formatCode, 0);
    EXPECT_EQ(format.readFormat, -1);
    EXPECT_EQ(format.readCommand, 0);
    EXPECT_EQ(format.resolutionFactor, 1);
    EXPECT_EQ(format.description, "");
    EXPECT_EQ(format.moduleType, eModuleType::DP);
    EXPECT_EQ(format.stroke, 0.0);
    EXPECT_FALSE(format.oldFormat);
    EXPECT_EQ(format.generation, eGeneration::Classic);
    EXPECT_EQ(format.userOffset, 0.0);
    EXPECT_EQ(format.fullScaleCounts, 0);
    EXPECT_EQ(format.Read(8192), 0.0);
}

TEST(ReadTypeSetup, StoresReportedValuesUnchanged)
{
    KyraxReadType format;
    // The arguments go to moduleId, deviceType, version and identifyStroke in that order, and the
    // checks below show that trailing spaces are kept as given.
    format.SetupIdentify("AB12345678", "A469781     ", "2.10 ", 5);
    // SetupGetInfo's seven arguments land in legacyModule, typeCode, subType, infoValue,
    // firmwareVersion, infoStroke and infoText, with nothing trimmed or interpreted before Process
    // runs.
    format.SetupGetInfo(0, "DA  ", 3, 7, 151, 12, "text");
    EXPECT_EQ(format.moduleId, "AB12345678");
    EXPECT_EQ(format.deviceType, "A469781     ");
    EXPECT_EQ(format.version, "2.10 ");
    EXPECT_EQ(format.identifyStroke, 5);
    EXPECT_EQ(format.legacyModule, 0);
    EXPECT_EQ(format.typeCode, "DA  ");
    EXPECT_EQ(format.subType, 3);
    EXPECT_EQ(format.infoValue, 7);
    EXPECT_EQ(format.firmwareVersion, 151);
    EXPECT_EQ(format.infoStroke, 12);
    EXPECT_EQ(format.infoText, "text");
}

// Each row gives the fields a discovered descriptor must end up with for one type code;
// unitOffset, resolutionFactor, oldFormat and generation are checked as fixed values in the test
// body.
struct OldRuleCase {
    std::string typeCode;
    std::string description;
    eModuleType moduleType;
    std::string unitsText;
    double countsPerUnit;
    int formatCode;
    int readFormat;
    int readCommand;
};

// Lets gtest name a parameter by its type code in quotes, so padded, blank and empty codes stay
// distinguishable in failure output.
void PrintTo(const OldRuleCase& c, std::ostream* os) { *os << '"' << c.typeCode << '"'; }

class ReadTypeOldRules : public ::testing::TestWithParam<OldRuleCase> {};

// Identify stroke 2: probes span 16384 counts over 2 mm.
TEST_P(ReadTypeOldRules, TypeCodeSelectsKind)
{
    const OldRuleCase& c = GetParam();
    // With stroke 2, 16384 / 2 gives the 8192 counts per millimetre expected of every probe row;
    // the linear encoder row keeps 20000 whatever the stroke.
    const KyraxReadType format = Discover({.typeCode = c.typeCode, .identifyStroke = 2});
    EXPECT_EQ(format.description, c.description);
    EXPECT_EQ(format.moduleType, c.moduleType);
    EXPECT_EQ(format.unitsText, c.unitsText);
    EXPECT_DOUBLE_EQ(format.countsPerUnit, c.countsPerUnit);
    EXPECT_EQ(format.unitOffset, 0.0);
    EXPECT_EQ(format.formatCode, c.formatCode);
    EXPECT_EQ(format.readFormat, c.readFormat);
    EXPECT_EQ(format.readCommand, c.readCommand);
    EXPECT_EQ(format.resolutionFactor, 1);
    EXPECT_FALSE(format.oldFormat);
    // Every row, the unknown ones included, is expected to come out as Kyrax2_A rather than the
    // Classic default.
    EXPECT_EQ(format.generation, eGeneration::Kyrax2_A);
}

// Position matters: "DP  " reads with format 0 and command 2, but " DP " reads with format 1 and
// command 1. Matching is case-sensitive, since "dp  " is Unknown, and unknown codes, the empty one
// included, get formatCode 0, readFormat -1 and readCommand 0.
INSTANTIATE_TEST_SUITE_P(
    TypeCodes, ReadTypeOldRules,
    ::testing::Values(
        OldRuleCase{"DP  ", "Digital Probe", eModuleType::DP, "mm    ", 8192.0, 3, 0, 2},
        OldRuleCase{" DP ", "Digital Probe", eModuleType::DP, "mm    ", 8192.0, 3, 1, 1},
        OldRuleCase{"LE  ", "Linear Encoder", eModuleType::LE, "mm    ", 20000.0, 3, 2, 2},
        OldRuleCase{"DE  ", "Encoder Input Module", eModuleType::EIM, "      ", 1.0, 6, 2, 2},
        OldRuleCase{"DK  ", "Block Gauge", eModuleType::DP, "mm    ", 8192.0, 3, 0, 2},
        OldRuleCase{"DD  ", "Digital Displacement", eModuleType::DP, "mm    ", 8192.0, 3, 0, 2},
        OldRuleCase{"DM  ", "Mini Probe", eModuleType::DP, "mm    ", 8192.0, 3, 0, 2},
        OldRuleCase{"DL  ", "Lever Probe", eModuleType::DP, "mm    ", 8192.0, 3, 0, 2},
        OldRuleCase{"DIOM", "DIOM", eModuleType::DIOM, "      ", 1.0, 6, 1, 1},
        OldRuleCase{"DIO2", "DIO2", eModuleType::DIO2, "      ", 1.0, 6, 1, 1},
        // "MDM" contains "DM"; a motor drive module is no mini probe.
        OldRuleCase{"MDM ", "MDM", eModuleType::Unknown, "      ", 1.0, 0, -1, 0},
        OldRuleCase{"XYZ ", "Unknown", eModuleType::Unknown, "      ", 1.0, 0, -1, 0},
        OldRuleCase{"dp  ", "Unknown", eModuleType::Unknown, "      ", 1.0, 0, -1, 0},
        OldRuleCase{"", "Unknown", eModuleType::Unknown, "      ", 1.0, 0, -1, 0}));

// Read(8192) is 1.0 because a stroke of 2 gives 8192 counts per unit; "XDP " shares the probe
// scale, but because it does not start with 'D' it takes read command 1.
TEST(ReadTypeOldRules, ProbeOfTwoMillimetresReadsOneUnitAt8192Counts)
{
    for (const char* typeCode : {"DP  ", "XDP "}) {
        SCOPED_TRACE(typeCode);
        const KyraxReadType format = Discover({.typeCode = typeCode, .identifyStroke = 2});
        EXPECT_EQ(format.countsPerUnit, 8192.0);
        EXPECT_EQ(format.stroke, 2.0);
        EXPECT_EQ(format.readCommand, typeCode[0] == 'D' ? 2 : 1);
        EXPECT_EQ(format.Read(8192), 1.0);
    }
}

TEST(ReadTypeOldRules, FirstGenerationModuleIsAProbeReadWithFirstCommand)
{
    KyraxReadType format;
    // Whatever the module seemed to be before, a module that does not answer
    // get-info is a classic probe.
    format.familyLetter = 'D';
    format.SetupIdentify("ID00000001", "            ", "1.00 ", 4);
    // The first argument 255 is what makes this a first-generation module: Process replaces the
    // reported "LE  " with "DP  " and ignores the 20000 in the info text.
    format.SetupGetInfo(255, "LE  ", 0, 0, 160, 0, InfoText("mm", "20000", "0", "3", "2", "00", "01"));
    format.Process();
    EXPECT_EQ(format.typeCode, "DP  ");
    EXPECT_TRUE(format.oldFormat);
    EXPECT_EQ(format.generation, eGeneration::Classic);
    EXPECT_EQ(format.description, "Digital Probe");
    EXPECT_EQ(format.moduleType, eModuleType::DP);
    // The scale comes from the identify stroke instead: 16384 / 4 = 4096 counts per unit, and the
    // stroke 4 is kept.
    EXPECT_EQ(format.countsPerUnit, 4096.0);
    EXPECT_EQ(format.readFormat, 1);
    EXPECT_EQ(format.readCommand, 1);
    EXPECT_EQ(format.stroke, 4.0);
}

TEST(ReadTypeSetters, ProbeWithoutStrokeKeepsItsScale)
{
    KyraxReadType format;
    format.countsPerUnit = 1234.5;
    format.resolutionFactor = 4;
    // identifyStroke is still 0 here, so SetDK leaves countsPerUnit and resolutionFactor as they
    // were and only sets the kind's description.
    format.SetDK();
    EXPECT_EQ(format.countsPerUnit, 1234.5);
    EXPECT_EQ(format.resolutionFactor, 4);
    EXPECT_EQ(format.description, "Block Gauge");

    format.identifyStroke = 4;
    // With identifyStroke 4 the probe scale becomes 16384 / 4 = 4096, yet resolutionFactor still
    // stays at 4.
    format.SetDL();
    EXPECT_EQ(format.countsPerUnit, 4096.0);
    EXPECT_EQ(format.resolutionFactor, 4);
}

TEST(ReadTypeSetters, EveryKindResetsUnitOffset)
{
    // Walks member-function pointers over the twelve setters listed, each on a fresh descriptor,
    // so one setter's effects cannot mask another's.
    for (void (KyraxReadType::*setter)() :
         {&KyraxReadType::SetDP, &KyraxReadType::SetLE, &KyraxReadType::SetDE, &KyraxReadType::SetDK,
          &KyraxReadType::SetDD, &KyraxReadType::SetDM, &KyraxReadType::SetDL, &KyraxReadType::SetDIOM,
          &KyraxReadType::SetDIO2, &KyraxReadType::SetMDM, &KyraxReadType::SetUnknown,
          &KyraxReadType::SetDA}) {
        KyraxReadType format;
        format.unitOffset = 3.5;
        (format.*setter)();
        // The description in the message names the kind whose setter left the offset behind.
        EXPECT_EQ(format.unitOffset, 0.0) << format.description;
    }
}

TEST(ReadTypeSetters, UnknownKindsKeepFormatCode)
{
    KyraxReadType format;
    format.formatCode = 7;
    format.resolutionFactor = 16;
    // SetMDM puts resolutionFactor back to 1 but leaves formatCode alone; the 0 seen for MDM in
    // the table above is simply the constructor default.
    format.SetMDM();
    EXPECT_EQ(format.formatCode, 7);
    EXPECT_EQ(format.resolutionFactor, 1);
    format.SetUnknown();
    EXPECT_EQ(format.formatCode, 7);
    // SetUnknown likewise keeps formatCode and marks the descriptor unreadable with readFormat -1.
    EXPECT_EQ(format.readFormat, -1);
}

// One analogue variant: the number that follows the device type's leading 'A', and the range,
// units, scale and offset it is expected to select.
struct AnalogueCase {
    int variant;
    std::string description;
    std::string unitsText;
    double countsPerUnit;
    double unitOffset;
    int formatCode;
};

// Names each parameter by its variant number in test output.
void PrintTo(const AnalogueCase& c, std::ostream* os) { *os << c.variant; }

class ReadTypeAnalogueVariants : public ::testing::TestWithParam<AnalogueCase> {};

TEST_P(ReadTypeAnalogueVariants, DeviceTypeSelectsRange)
{
    const AnalogueCase& c = GetParam();
    // The device type is "A", the six digits and five spaces, e.g. "A469781     ".
    const KyraxReadType format =
        Discover({.typeCode = "DA  ", .deviceType = "A" + std::to_string(c.variant) + "     "});
    EXPECT_EQ(format.moduleType, eModuleType::AIM);
    EXPECT_EQ(format.description, c.description);
    EXPECT_EQ(format.unitsText, c.unitsText);
    EXPECT_EQ(format.countsPerUnit, c.countsPerUnit);
    EXPECT_EQ(format.unitOffset, c.unitOffset);
    EXPECT_EQ(format.formatCode, c.formatCode);
    // Every named variant shares read format 0 and read command 2. Only the range, units and
    // formatCode differ: 3 for voltage and current, 6 for the PT100 and load cell rows.
    EXPECT_EQ(format.readFormat, 0);
    EXPECT_EQ(format.readCommand, 2);
    // 0 counts is the bottom of the range, 16384 counts its top.
    EXPECT_EQ(format.Read(0), c.unitOffset);
}

// Shared rows for variants that select the same range; the 0 is replaced by Variant.
const AnalogueCase kVoltsPlusMinus10{0, "AIM (V) -10 to +10.0V", " V ", 819.2, -10.0, 3};
const AnalogueCase kMilliamps{0, "AIM(mA) 4 - 20 mA", "mA", 1024.0, 4.0, 3};
const AnalogueCase kVolts10{0, "AIM (V) 0 to 10V", " V ", 1638.4, 0.0, 3};

// Takes the row by value, so the shared constants stay unchanged.
AnalogueCase Variant(int number, AnalogueCase row)
{
    row.variant = number;
    return row;
}

// Variants with a range of their own are written out in full.
INSTANTIATE_TEST_SUITE_P(
    Variants, ReadTypeAnalogueVariants,
    ::testing::Values(
        AnalogueCase{469781, "AIM (V) 0 to 3.4V", " V ", 4818.824, 0.0, 3},
        Variant(379088, kVoltsPlusMinus10), Variant(641277, kVoltsPlusMinus10),
        Variant(337977, kVoltsPlusMinus10), Variant(412563, kVoltsPlusMinus10),
        Variant(426176, kVoltsPlusMinus10),
        Variant(507001, kMilliamps), Variant(580956, kMilliamps), Variant(566042, kMilliamps),
        Variant(325315, kVolts10), Variant(491726, kVolts10), Variant(319658, kVolts10),
        Variant(336624, kVolts10),
        AnalogueCase{349351, "AIM (V) 0 to 5.0V", " V ", 3276.8, 0.0, 3},
        AnalogueCase{605548, "AIM (V) -1V to +1V", " V ", 8192.0, -1.0, 3},
        AnalogueCase{330408, "AIM (V) 0 to 24.0V", " V ", 682.6667, 0.0, 3},
        AnalogueCase{345061, "PT100 -50 to +250 DegC", "DegC", 54.61333, -50.0, 6},
        AnalogueCase{527355, "Load Cell 0 - 300g", " g ", 54.6133, 0.0, 6},
        AnalogueCase{519242, "PT100 -50 to +850 DegC", "DegC", 18.20444, -50.0, 6}));

TEST(ReadTypeAnalogueVariants, SpanCoversFullScale)
{
    struct Span {
        std::string deviceType;
        double top;
    };
    for (const Span& span : {Span{"A379088", 10.0}, Span{"A507001", 20.0}, Span{"A605548", 1.0},
                             Span{"A349351", 5.0}, Span{"A330408", 24.0}}) {
        const KyraxReadType format = Discover({.typeCode = "DA  ", .deviceType = span.deviceType});
        // The top reading is the offset plus 16384 counts over countsPerUnit. For A379088 that is
        // -10 + 16384 / 819.2 = 10. For A330408, 16384 / 682.6667 comes out just under 24, hence
        // the 1e-4 tolerance.
        EXPECT_NEAR(format.Read(16384), span.top, 1e-4) << span.deviceType;
    }
}

TEST(ReadTypeAnalogueVariants, UnnamedVariantIsUnknown)
{
    // Only the six characters after the first one count: "A4697810" is 469781,
    // "469781" is 69781.
    const KyraxReadType seventhDigitIgnored = Discover({.typeCode = "DA  ", .deviceType = "A4697810"});
    EXPECT_EQ(seventhDigitIgnored.description, "AIM (V) 0 to 3.4V");

    // Each of these fails a different way: empty, no digits, letters, a number not in the table,
    // no leading 'A', and a dash.
    for (const char* deviceType : {"", "A", "Axxxxxx", "A123456", "469781", "A-     "}) {
        SCOPED_TRACE(deviceType);
        const KyraxReadType format = Discover({.typeCode = "DA  ", .deviceType = deviceType});
        EXPECT_EQ(format.description, "Unknown");
        EXPECT_EQ(format.moduleType, eModuleType::Unknown);
        EXPECT_EQ(format.readFormat, -1);
        EXPECT_EQ(format.readCommand, 0);
        // An unknown variant reads 0.0 for any count, as an unprocessed descriptor does.
        EXPECT_EQ(format.Read(1000), 0.0);
    }
}

} // namespace
} // namespace KyraxLibrary::test
